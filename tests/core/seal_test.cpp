/*
 * Tests the text seal. A sealed text is each plain byte XORed with a mask and written as two
 * upper-case hex digits, followed by a nine-character check code cut from the key's MD5 digest.
 * The tests cover the published vector and the layout, and the inputs that tryUnsealText refuses
 * (nullopt) while unsealText turns them into the empty text. They also cover the lenient reading
 * of the body and random round trips. The streaming Unsealer, fed pieces of random size, and
 * sealPiece, fed fixed pieces, must give what the whole-text functions give.
 */
#include <gtest/gtest.h>

#include "text_print.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "sealed/digest.h"
#include "sealed/hex.h"
#include "sealed/seal.h"

using namespace txtseal;

namespace {

// The default key, whose 26 characters are checked by the published vector below.
const Text kDefault(kDefaultKey);
// "密码" in GBK.
const Text kGbkKey(std::string("\xC3\xDC\xC2\xEB", 4));

// Drops the trailing check code, leaving the hex body; meant for texts that carry a whole check
// code.
Text body(const Text& sealed) { return textLeft(sealed, textLength(sealed) - kCheckCodeLength); }

}  // namespace

TEST(Seal, PublishedVector) {
  EXPECT_EQ(kDefault.size(), 26u);
  EXPECT_EQ(makeCheckCode(kDefault), Text("30E959E48"));
  EXPECT_EQ(sealText("abc", kDefault), Text("D3D0D130E959E48"));
  EXPECT_EQ(unsealText("D3D0D130E959E48", kDefault), Text("abc"));
}

TEST(Seal, CheckCodeIsCutFromTheKeysDigest) {
  // Characters 3 to 11 of the MD5 digest, upper-cased; computed with a reference MD5.
  EXPECT_EQ(makeCheckCode("Key"), Text("7356954C2"));
  EXPECT_EQ(makeCheckCode("key"), Text("6E0B8A9C1"));
  EXPECT_EQ(makeCheckCode(kGbkKey), Text("293E30F0C"));
  // An empty key still has a digest, so it gets a check code of its own.
  EXPECT_EQ(makeCheckCode(""), Text("1D8CD98F0"));
}

TEST(Seal, LayoutIsBodyThenCheckCode) {
  const Text plain(std::string("a\xC3\xDC\r\n", 5));
  const Text sealed = sealText(plain, kGbkKey);
  // Two hex digits per plain byte plus nine for the check code: 5 bytes give 19 characters.
  ASSERT_EQ(sealed.size(), 2 * plain.size() + 9);
  // Worked: 0x61^0xB2=D3, 0xC3^0xB2=71, 0xDC^0xB2=6E, 0x0D^0xB2=BF, 0x0A^0xB2=B8.
  EXPECT_EQ(body(sealed), Text("D3716EBFB8"));  // each byte XOR 0xB2, as %02X
  EXPECT_EQ(textRight(sealed, 9), makeCheckCode(kGbkKey));
  // The key decides only the check code.
  EXPECT_EQ(body(sealText(plain, "other")), body(sealed));
  EXPECT_EQ(sealText(plain, kGbkKey), sealed) << "sealing is deterministic";
  // An empty plain text seals to the check code alone.
  EXPECT_EQ(sealText("", kGbkKey), makeCheckCode(kGbkKey));
}

TEST(Seal, KeyThatDoesNotFitIsToldApartFromAnEmptyText) {
  const Text sealed = sealText("secret", "Key");
  struct Row {
    const char* what;
    Text sealed;
    Text key;
  };
  // Each row must be refused, because its check code does not match the key exactly (case
  // included) or the text is too short to hold one.
  const Row refused[] = {
      {"key differing in case", sealed, "key"},
      {"empty key", sealed, ""},
      {"line break appended", concatText({sealed, "\r\n"}), "Key"},
      {"lower-case check code", concatText({body(sealed), toLower(textRight(sealed, 9))}), "Key"},
      {"last character changed", concatText({textLeft(sealed, textLength(sealed) - 1), "0"}), "Key"},
      {"shorter than a check code", textRight(sealed, 8), "Key"},
      {"empty", Text(), "Key"},
      {"never sealed", "hello world", "Key"},
  };
  for (const Row& r : refused) {
    // Both entry points are checked: the optional form says "refused", the plain form collapses
    // that to the empty text.
    EXPECT_EQ(tryUnsealText(r.sealed, r.key), std::nullopt) << r.what;
    EXPECT_EQ(unsealText(r.sealed, r.key), Text()) << r.what;
  }
  // A matching check code with an empty body is an empty text, not a refusal; this is what
  // tryUnsealText keeps apart from a wrong key.
  EXPECT_EQ(tryUnsealText(sealText("", "Key"), "Key"), Text());
  EXPECT_EQ(tryUnsealText(sealed, "Key"), Text("secret"));
}

TEST(Seal, BodyIsReadLeniently) {
  const Text code = makeCheckCode(kDefault);
  struct Row {
    const char* what;
    Text body;
    Text plain;
  };
  // "abc" masked is D3 D0 D1.
  const Row rows[] = {
      {"lower-case digits", "d3d0d1", "abc"},
      {"odd length loses the last character", "D3D0D1D", "abc"},
      {"a pair that is not hex adds nothing", "D3G1D0D1", "abc"},
      {"a zero byte ends the text", "D3B2D0D1", "a"},
      {"a signed pair, in two's complement", "D3D0-ED1", "ab@c"},
  };
  // In the signed row, "-E" reads as -14, whose low byte 0xF2 unmasks to 0x40, '@'. In the
  // zero-byte row, "B2" unmasks to zero and cuts the text after "a".
  for (const Row& r : rows) {
    EXPECT_EQ(unsealText(concatText({r.body, code}), kDefault), r.plain) << r.what;
  }
  // " A" reads as 0x0A, which unmasks to 0xB8.
  EXPECT_EQ(unsealText(concatText({" A", code}), kDefault), Text(std::string("\xB8", 1)));
}

TEST(Seal, RoundTripsEveryText) {
  std::mt19937 random(20261211);
  // Plain bytes start at 1, because a zero byte would end the text on unsealing and break the
  // round trip.
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  for (int i = 0; i < 200; ++i) {
    std::string plain(length(random), '\0');
    for (char& c : plain) c = static_cast<char>(byte(random));
    // The third key is the plain text's first five bytes, so it is sometimes shorter or empty.
    const Text key = i % 3 == 0 ? kDefault : (i % 3 == 1 ? kGbkKey : Text(plain.substr(0, 5)));
    ASSERT_EQ(unsealText(sealText(Text(plain), key), key), Text(plain)) << "seed 20261211, round " << i;
  }
}

namespace {

// Unseals bytes fed in pieces whose sizes come from the generator, 1 byte
// to a few hundred; nothing when the check code does not fit.
std::optional<std::string> unsealInPieces(std::string_view sealed, const Text& key, std::mt19937& random) {
  // Sizes of 0 feed an empty piece, and a draw of 40 becomes 300, so pieces vary from none to
  // large.
  std::uniform_int_distribution<std::size_t> pieceSize(0, 40);
  Unsealer unsealer(makeCheckCode(key));
  std::string plain;
  std::size_t at = 0;
  while (at < sealed.size()) {
    std::size_t n = pieceSize(random);
    if (n == 40) n = 300;
    n = std::min(n, sealed.size() - at);
    // The buffer takes the most a piece can yield and is then cut to what feed reports as written.
    std::string out(Unsealer::maxOutput(n), '\0');
    out.resize(unsealer.feed(sealed.substr(at, n), reinterpret_cast<std::uint8_t*>(out.data())));
    plain += out;
    at += n;
  }
  // Whether the check code fits is known only after the last byte, since the code sits at the end.
  if (!unsealer.fits()) return std::nullopt;
  return plain;
}

}  // namespace

TEST(Seal, InPiecesGivesWhatTheWholeGives) {
  const Text code = makeCheckCode(kDefault);
  const std::string sealed = sealText("secret text", kDefault).str();
  // Bytes as a file may hold them, zero bytes included: the text is what
  // comes before the first.
  const std::string cases[] = {
      "",
      code.str().substr(0, 8),
      code.str(),
      "D3D0D1" + code.str(),
      "D3D0D1D" + code.str(),
      "d3G1D0-ED1 A" + code.str(),
      "D3B2D0D1" + code.str(),
      sealed,
      sealed + "\r\n",
      sealed + std::string(1, '\0') + "garbage after the end",
      sealed.substr(0, 6) + std::string(1, '\0') + sealed,
      std::string(1, '\0') + sealed,
      "0x0XD3" + code.str(),
  };
  std::mt19937 random(20261212);
  for (const std::string& c : cases) {
    // The whole-text result is the reference; every piecewise run must agree on refusal and on the
    // bytes.
    const std::optional<Text> whole = tryUnsealText(Text(std::string_view(c)), kDefault);
    for (int round = 0; round < 20; ++round) {
      const std::optional<std::string> pieces = unsealInPieces(c, kDefault, random);
      ASSERT_EQ(pieces.has_value(), whole.has_value()) << c;
      if (whole) {
        ASSERT_EQ(*pieces, whole->str()) << c;
      }
    }
  }
  std::uniform_int_distribution<int> byte(1, 255);
  for (int i = 0; i < 100; ++i) {
    std::string plain(static_cast<std::size_t>(i * 37), '\0');
    for (char& ch : plain) ch = static_cast<char>(byte(random));
    const std::optional<std::string> back = unsealInPieces(sealText(Text(plain), kGbkKey).str(), kGbkKey, random);
    ASSERT_EQ(back, plain) << "round " << i;
    // The same sealed bytes with another key must be refused when unsealed in pieces too.
    EXPECT_EQ(unsealInPieces(sealText(Text(plain), kGbkKey).str(), kDefault, random), std::nullopt);
  }
}

TEST(Seal, SealingInPiecesGivesTheWholeText) {
  const std::string plain = "a\xC3\xDC\r\n and more bytes of a longer text";
  std::string sealed;
  // Each 7-byte piece gives 14 hex characters. The body does not depend on the key, so the check
  // code is simply appended at the end.
  for (std::size_t at = 0; at < plain.size(); at += 7) {
    const std::string_view piece = std::string_view(plain).substr(at, 7);
    std::string out(2 * piece.size(), '\0');
    sealPiece({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, out.data());
    sealed += out;
  }
  sealed += makeCheckCode(kGbkKey).str();
  EXPECT_EQ(sealed, sealText(Text(plain), kGbkKey).str());
}

// Run by a test of its own on a system whose crypto service offers no MD5
// (see tests/core/CMakeLists.txt); skipped where MD5 is there.
TEST(SealWithoutDigest, NothingEverUnsealsAndSealingLeavesTheCheckCodeOut) {
  // Where MD5 exists, the digest of no bytes is non-empty, so this suite skips.
  if (!digestText(Bytes{}).empty()) GTEST_SKIP() << "MD5 is available here";
  const Text key = "key";
  EXPECT_EQ(makeCheckCode(key), Text());
  EXPECT_EQ(sealText("abc", key), Text("D3D0D1")) << "the body alone";
  // An empty check code matches nothing, not even the empty text's last "nine".
  for (const Text& sealed : {Text(), Text("D3D0D1"), Text("D3D0D130E959E48")}) {
    EXPECT_EQ(tryUnsealText(sealed, key), std::nullopt) << sealed.view();
  }
}
