// The sealed-text reader against the literal reading: a sealed text is taken
// when it ends in the key's check code, and its body is read pair by pair with
// sscanf, each byte unmasked, up to the first zero byte.
//
// The same bytes unsealed in pieces give the same result as the whole text.
//
// Input: a byte that picks the key, then the text. It is read as it is (which
// seldom ends in a check code) and with the key's check code appended, so that
// the body gets read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "literal_codec.h"
#include "sealed/seal.h"

using namespace txtseal;

namespace {

std::optional<Text> literalUnseal(const Text& sealed, std::string_view checkCode) {
  const std::string_view s = sealed.view();
  if (s.size() < checkCode.size() || s.substr(s.size() - checkCode.size()) != checkCode) {
    return std::nullopt;
  }
  const std::vector<std::uint8_t> plain =
      literal::literalHexToBytes(s.substr(0, s.size() - checkCode.size()), fuzz::kSealMask,
                                 /*stopAtZero=*/true);
  return Text{std::string(plain.begin(), plain.end())};
}

// bytes may hold zero bytes: the text is what comes before the first.
void checkInPieces(std::string_view bytes, const fuzz::Key& key, const std::optional<Text>& expected) {
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2} + bytes.size() % 61}) {
    Unsealer unsealer{makeCheckCode(Text{key.key})};
    std::string plain;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::string_view part = bytes.substr(at, piece);
      std::string out(Unsealer::maxOutput(part.size()), '\0');
      out.resize(unsealer.feed(part, reinterpret_cast<std::uint8_t*>(out.data())));
      plain += out;
    }
    fuzz::check(unsealer.fits() == expected.has_value(), "Unsealer differs from the whole text on the check code");
    fuzz::check(!expected || plain == expected->str(), "Unsealer gives another text than the whole");
  }
}

void checkReader(const Text& sealed, const fuzz::Key& key) {
  const Text keyText{key.key};
  const std::optional<Text> expected = literalUnseal(sealed, key.checkCode);
  const std::optional<Text> got = tryUnsealText(sealed, keyText);
  fuzz::check(got == expected, expected ? "tryUnsealText differs from the literal reading"
                                        : "tryUnsealText took a text without the key's check code");
  fuzz::check(unsealText(sealed, keyText) == expected.value_or(Text{}),
              "unsealText differs from the literal reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const fuzz::Key& key = fuzz::keyFor(data[0]);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const Text asItIs{rest};
  checkReader(asItIs, key);
  checkReader(Text{asItIs.str() + std::string(key.checkCode)}, key);
  checkInPieces(rest, key, literalUnseal(asItIs, key.checkCode));
  const std::string withCode = std::string(rest) + std::string(key.checkCode);
  checkInPieces(withCode, key, literalUnseal(Text{withCode}, key.checkCode));
  return 0;
}
