/*
 * Tests the passphrase-only age format. The scrypt and HKDF primitives are checked against
 * published vectors. Every file of an external test kit is checked, both whole and fed in pieces.
 * Round trips, single changes to a valid file, inspection without a passphrase, and the streaming
 * Encryptor and Decryptor are tested against one another. Most helpers share the passphrase
 * "correct horse" and kQuickFactor. decryptInPieces drives a Decryptor in the order update until
 * headerReady, then unlock, then more update and finally finish. Each Unlock function picks either
 * a passphrase or a file key.
 */
#include <gcrypt.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "age/age.h"
#include "age/decryptor.h"
#include "age/encryptor.h"
#include "armor.h"
#include "crypto/crypto.h"
#include "payload.h"

using namespace txtseal;
using age::Status;

namespace {

// Small enough to keep the tests quick; the default factor has a test of its own.
constexpr int kQuickFactor = 4;

Bytes bytesOf(std::string_view s) { return {s.begin(), s.end()}; }
std::string stringOf(ByteView b) { return {b.begin(), b.end()}; }

// Reads pairs of hex digits, so "0b0c" gives {0x0b, 0x0c}. An empty string gives no bytes, and an
// odd trailing digit is dropped.
Bytes fromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Writes two lowercase hex digits per byte; pair holds three chars to leave room for the
// terminating NUL of snprintf.
std::string toHex(ByteView bytes) {
  std::string out;
  char pair[3];
  for (const std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

// A one-shot SHA-256 through libgcrypt, returned as lowercase hex to match the test kit's payload
// field.
std::string sha256Hex(ByteView data) {
  std::array<std::uint8_t, 32> digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), data.data(), data.size());
  return toHex(digest);
}

// Byte i is (i * 131 + i / 251) mod 256. The i / 251 term shifts the pattern every 251 bytes, so
// it does not simply repeat every 256; byte 251, for example, is (32881 + 1) mod 256 = 114.
Bytes patterned(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  return b;
}

// Readable names for failure messages; "?" covers a value outside the enumerators.
const char* nameOf(Status s) {
  switch (s) {
    case Status::Ok: return "Ok";
    case Status::WrongPassphrase: return "WrongPassphrase";
    case Status::NotForPassphrase: return "NotForPassphrase";
    case Status::DamagedArmor: return "DamagedArmor";
    case Status::DamagedHeader: return "DamagedHeader";
    case Status::DamagedMac: return "DamagedMac";
    case Status::DamagedPayload: return "DamagedPayload";
    case Status::WorkFactorTooHigh: return "WorkFactorTooHigh";
    case Status::OutOfMemory: return "OutOfMemory";
    case Status::CryptoFailure: return "CryptoFailure";
  }
  return "?";
}

}  // namespace

namespace txtseal::age {
// Declared in the enum's own namespace so that gtest finds it by argument-dependent lookup and
// prints status names, not numbers, in EXPECT_EQ failures.
void PrintTo(Status s, std::ostream* os) { *os << nameOf(s); }
}  // namespace txtseal::age

// ---------------------------------------------------------------------------
// The primitives, against their published test vectors.

TEST(AgeCrypto, ScryptMatchesRfc7914) {
  // The third argument 14 gives N = 16384 as a power of two; the output buffer's size of 64 sets
  // the derived key length.
  Bytes key(64);
  ASSERT_EQ(crypto::scrypt(bytesOf("pleaseletmein"), bytesOf("SodiumChloride"), 14, key), crypto::KdfStatus::Ok);
  EXPECT_EQ(toHex(key),
            "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
            "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887");
}

TEST(AgeCrypto, HkdfMatchesRfc5869) {
  struct Row {
    std::string ikm, salt, info, okm;
  };
  const Row rows[] = {
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      // No salt and no info.
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const Row& r : rows) {
    const Bytes info = fromHex(r.info);
    // The okm field has two hex characters per byte, so the buffer is sized to the expected output
    // length, 42 bytes in both rows.
    Bytes okm(r.okm.size() / 2);
    // The info bytes are passed as a std::string of raw bytes, not as text; the second row tests
    // an empty salt and an empty info.
    ASSERT_TRUE(crypto::hkdfSha256(fromHex(r.ikm), fromHex(r.salt), stringOf(info), okm));
    EXPECT_EQ(toHex(okm), r.okm);
  }
}

// ---------------------------------------------------------------------------
// The public test vectors, each through the real decryption.

namespace {

// One test kit file: its header fields, which form a multimap because passphrase may repeat, and
// the age file that follows the blank line, inflated when the file is compressed.
struct Vector {
  std::string name;
  std::multimap<std::string, std::string> fields;
  Bytes file;

  // Returns the first value for key, or an empty string when the key is absent.
  std::string field(const std::string& key) const {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  }
};

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inflates a zlib stream 64 KiB at a time until inflate stops returning Z_OK. A corrupt or cut
// stream then fails the EXPECT on Z_STREAM_END, but the output produced so far is still returned.
Bytes inflate(const Bytes& deflated) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  // zlib's next_in is non-const, but inflate only reads the input.
  z.next_in = const_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  Bytes out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    std::array<std::uint8_t, 1 << 16> piece{};
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    rc = ::inflate(&z, Z_NO_FLUSH);
    // avail_out is the unused tail of piece, so only the bytes produced in this round are
    // appended.
    out.insert(out.end(), piece.begin(), piece.end() - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// Reads "key: value" lines up to the first empty line; all bytes after that line are the file. For
// example, "expect: success\n\n" followed by the file's bytes.
Vector loadVector(const std::filesystem::path& path) {
  const Bytes raw = readFile(path);
  Vector v;
  v.name = path.filename().string();
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const auto nl = std::find(raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.end(), '\n');
    const std::string line(raw.begin() + static_cast<std::ptrdiff_t>(pos), nl);
    pos = static_cast<std::size_t>(nl - raw.begin()) + 1;
    if (line.empty()) break;
    const std::size_t colon = line.find(": ");
    v.fields.emplace(line.substr(0, colon), line.substr(colon + 2));
  }
  // When the last header line has no '\n', pos is one past the end; the min keeps the start of the
  // file in range and leaves the file empty.
  v.file.assign(raw.begin() + static_cast<std::ptrdiff_t>(std::min(pos, raw.size())), raw.end());
  if (v.field("compressed") == "zlib") v.file = inflate(v.file);
  return v;
}

// Takes every entry except README.md and dot files, and sorts them by name because the order of a
// directory listing is unspecified.
std::vector<Vector> loadTestkit() {
  std::vector<Vector> vectors;
  for (const auto& entry : std::filesystem::directory_iterator(TXTSEAL_AGE_TESTKIT_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name != "README.md" && name.front() != '.') vectors.push_back(loadVector(entry.path()));
  }
  std::sort(vectors.begin(), vectors.end(), [](const Vector& a, const Vector& b) { return a.name < b.name; });
  return vectors;
}

// The test kit's name for each kind of result.
std::string expectationOf(Status s) {
  // Some statuses share a test kit name: an unmatched passphrase and a file made for a key are
  // both "no match", and an excessive work factor counts as a header failure.
  switch (s) {
    case Status::Ok: return "success";
    case Status::WrongPassphrase:
    case Status::NotForPassphrase: return "no match";
    case Status::DamagedArmor: return "armor failure";
    case Status::DamagedHeader:
    case Status::WorkFactorTooHigh: return "header failure";
    case Status::DamagedMac: return "HMAC failure";
    case Status::DamagedPayload: return "payload failure";
    default: return nameOf(s);
  }
}

using Unlock = std::function<Status(age::Decryptor&)>;

// Piece sizes cycled through: single bytes, sizes around a sealed chunk
// (64 KiB and its tag), and sizes that straddle lines and chunks.
const std::vector<std::size_t> kOddPieces = {1, 3, 64, 4097, 65552, 1, 70000, 65535};

// Feeds file to a decryptor piece by piece, unlocking it once its header is
// read, the way a program reading a file would.
age::Decrypted decryptInPieces(ByteView file, const std::vector<std::size_t>& pieces, const Unlock& unlock) {
  age::Decryptor d;
  age::Decrypted out{Status::Ok, {}};
  bool unlocked = false;
  // The header check comes before each piece and once more after the last piece, because the
  // header may become complete only with the final bytes. An empty file never reaches unlock, and
  // finish decides its status.
  for (std::size_t pos = 0, k = 0;;) {
    if (d.headerReady() && !unlocked) {
      unlocked = true;
      if (out.status = unlock(d); out.status != Status::Ok) return out;
    }
    if (pos == file.size()) break;
    // Piece sizes cycle, and the last piece is trimmed to what remains: a 10-byte file fed with
    // kOddPieces goes in as 1, 3 and 6 bytes.
    const std::size_t n = std::min(pieces[k++ % pieces.size()], file.size() - pos);
    // On a failure, out keeps whatever text the decryptor released before it.
    if (out.status = d.update(file.subspan(pos, n), out.plain); out.status != Status::Ok) return out;
    pos += n;
  }
  out.status = d.finish(out.plain);
  return out;
}

Unlock withPassphrase(std::string_view passphrase) {
  // The lambda holds the string_view, so the viewed characters must outlive the returned Unlock.
  return [passphrase](age::Decryptor& d) { return d.unlock(bytesOf(passphrase)); };
}

// Each passphrase is tried in turn, as a reader tries each identity it has;
// the first that matches or finds the file broken decides.
age::Decrypted decryptVector(const Vector& v) {
  const auto range = v.fields.equal_range("passphrase");
  // No passphrase field means the vector's file was made for a key.
  if (range.first == range.second) {
    // Made for someone's key: read with the file key the vector gives.
    const Bytes fileKey = fromHex(v.field("file key"));
    // A single 1 GiB piece, so any smaller file goes into one update call.
    age::Decrypted read =
        decryptInPieces(v.file, {std::size_t{1} << 30}, [&](age::Decryptor& d) { return age::detail::unlockWithFileKey(d, fileKey); });
    // decryptInPieces may keep text from chunks verified before a failure; clearing it lets the
    // test kit check that a failure releases no text at all.
    if (read.status != Status::Ok) read.plain.clear();
    return read;
  }
  age::Decrypted result;
  for (auto it = range.first; it != range.second; ++it) {
    result = age::decrypt(v.file, bytesOf(it->second));
    // A wrong passphrase moves on to the next one; any other status ends the loop. If every
    // passphrase is wrong, the result is WrongPassphrase.
    if (result.status != Status::WrongPassphrase) break;
  }
  return result;
}

}  // namespace

TEST(AgeTestkit, EveryVectorGivesItsExpectedResult) {
  // The file key stands in for the identity, so a vector whose point is
  // that its identity does not match cannot be run that way.
  const std::vector<std::string> needIdentity = {"armor_no_match"};
  const std::vector<Vector> vectors = loadTestkit();
  // At least 100 vectors are required, so an empty or wrong test kit directory cannot pass by
  // checking nothing.
  ASSERT_GE(vectors.size(), 100u);
  for (const Vector& v : vectors) {
    if (std::find(needIdentity.begin(), needIdentity.end(), v.name) != needIdentity.end()) continue;
    const age::Decrypted got = decryptVector(v);
    EXPECT_EQ(expectationOf(got.status), v.field("expect")) << v.name << ": " << nameOf(got.status);
    if (got.status == Status::Ok) {
      EXPECT_EQ(sha256Hex(got.plain), v.field("payload")) << v.name;
    } else {
      // On any failure, decryption must give back no text.
      EXPECT_TRUE(got.plain.empty()) << v.name << " released text it did not verify";
    }
  }
}

TEST(AgeTestkit, WorkFactorAboveTheLimitIsToldApart) {
  const Vector v = loadVector(std::filesystem::path(TXTSEAL_AGE_TESTKIT_DIR) / "scrypt_work_factor_23");
  // Both decrypt and inspect must refuse this factor, and inspect must still report the factor it
  // read, 23.
  EXPECT_EQ(age::decrypt(v.file, bytesOf("password")).status, Status::WorkFactorTooHigh);
  const age::Info info = age::inspect(v.file);
  EXPECT_EQ(info.status, Status::WorkFactorTooHigh);
  EXPECT_EQ(info.workFactor, 23);
}

TEST(AgeTestkit, FileForAKeyIsNotForAPassphrase) {
  const Vector v = loadVector(std::filesystem::path(TXTSEAL_AGE_TESTKIT_DIR) / "armor_x25519");
  // A file made for a key is told apart from one with a wrong passphrase, both by decrypt and by
  // inspect.
  EXPECT_EQ(age::decrypt(v.file, bytesOf("password")).status, Status::NotForPassphrase);
  EXPECT_EQ(age::inspect(v.file).status, Status::NotForPassphrase);
}

// ---------------------------------------------------------------------------
// Our own files.

namespace {

// A failed encryption is only an EXPECT failure here, so the caller continues with whatever file
// the result holds.
Bytes encryptQuick(ByteView plain, std::string_view passphrase = "correct horse") {
  age::Encrypted e = age::encrypt(plain, bytesOf(passphrase), kQuickFactor);
  EXPECT_EQ(e.status, Status::Ok);
  return std::move(e.file);
}

Bytes armored(ByteView binary) {
  Bytes out;
  // The Writer appends to out; finish is called after the write and before out is returned.
  age::armor::Writer w(out);
  w.write(binary);
  w.finish();
  return out;
}

// Decodes the armor. A file that cannot be decoded fails the EXPECT and gives empty bytes.
Bytes binaryOf(ByteView armoredFile) {
  auto decoded = age::armor::decode(armoredFile);
  EXPECT_TRUE(decoded.has_value());
  return decoded.value_or(Bytes{});
}

// The armored file's lines: the begin line, 64-column base64, the end line, LF.
void expectStrictArmor(const Bytes& file) {
  const std::string text = stringOf(file);
  ASSERT_EQ(text.find('\r'), std::string::npos);
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string> lines;
  // The text ends in '\n', so splitting at each '\n' gives no empty trailing element, and the last
  // element is the end line.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t nl = text.find('\n', pos);
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), age::armor::kBeginLine);
  EXPECT_EQ(lines.back(), age::armor::kEndLine);
  // All lines between the begin line and the last data line must be exactly 64 columns wide; only
  // the last data line, checked below, may be shorter.
  for (std::size_t i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 64u) << "line " << i;
  EXPECT_LE(lines[lines.size() - 2].size(), 64u);
}

}  // namespace

TEST(AgeRoundTrip, SizesAroundTheChunkBoundary) {
  // The sizes are: empty, one byte, one byte short of a chunk, exactly one chunk, one byte over,
  // two chunks, and a 3 MiB text spanning many chunks.
  const std::size_t sizes[] = {0, 1, 65535, 65536, 65537, 2 * 65536, (std::size_t{3} << 20) + 123};
  for (const std::size_t n : sizes) {
    SCOPED_TRACE(n);
    const Bytes plain = patterned(n);
    const Bytes file = encryptQuick(plain);
    expectStrictArmor(file);
    EXPECT_EQ(file.size(), age::armor::armoredSize(binaryOf(file).size()));
    // An empty final chunk is written only for an empty text: a text of whole
    // chunks ends with a full final chunk.
    const std::size_t chunks = n == 0 ? 1 : (n + 65535) / 65536;
    // Binary size = header + 16-byte nonce + n + one 16-byte tag per chunk. For n = 65537 there
    // are 2 chunks, so 48 bytes of the size are not header.
    const std::size_t headerSize = binaryOf(file).size() - 16 - n - 16 * chunks;
    EXPECT_LT(headerSize, 200u);

    const age::Decrypted armoredRead = age::decrypt(file, bytesOf("correct horse"));
    ASSERT_EQ(armoredRead.status, Status::Ok);
    EXPECT_TRUE(armoredRead.plain == plain);
    // decrypt takes the same file in both forms, armored and binary.
    const age::Decrypted binaryRead = age::decrypt(binaryOf(file), bytesOf("correct horse"));
    ASSERT_EQ(binaryRead.status, Status::Ok);
    EXPECT_TRUE(binaryRead.plain == plain);
  }
}

TEST(AgeRoundTrip, DefaultWorkFactor) {
  const Bytes plain = bytesOf("秘密 text");
  // With no work factor given, the default of 18 is written.
  const age::Encrypted e = age::encrypt(plain, bytesOf("pass phrase"));
  ASSERT_EQ(e.status, Status::Ok);
  EXPECT_EQ(age::inspect(e.file).workFactor, 18);
  const age::Decrypted d = age::decrypt(e.file, bytesOf("pass phrase"));
  ASSERT_EQ(d.status, Status::Ok);
  EXPECT_EQ(d.plain, plain);
}

TEST(AgeRoundTrip, FreshKeysEveryTimeAndPassphraseBytesAsGiven) {
  const Bytes plain = bytesOf("same text");
  // Two encryptions of the same text must differ; identical output would mean the random values
  // were reused.
  EXPECT_NE(encryptQuick(plain), encryptQuick(plain));
  // The passphrase is not normalised: a precomposed é and e + combining
  // accent are different passphrases. An empty passphrase is one too.
  const Bytes file = encryptQuick(plain, "caf\xC3\xA9");
  EXPECT_EQ(age::decrypt(file, bytesOf("cafe\xCC\x81")).status, Status::WrongPassphrase);
  EXPECT_EQ(age::decrypt(file, bytesOf("caf\xC3\xA9")).status, Status::Ok);
  // {} is an empty passphrase, which must still round trip.
  EXPECT_EQ(age::decrypt(encryptQuick(plain, ""), {}).status, Status::Ok);
}

TEST(AgeEncrypt, WorkFactorOutsideTheRangeIsRefused) {
  // A factor above the maximum and a factor of zero are refused with different statuses.
  EXPECT_EQ(age::encrypt(bytesOf("x"), bytesOf("p"), age::kMaxWorkFactor + 1).status, Status::WorkFactorTooHigh);
  EXPECT_EQ(age::encrypt(bytesOf("x"), bytesOf("p"), 0).status, Status::CryptoFailure);
}

// ---------------------------------------------------------------------------
// Strictness: a valid file of ours, changed one way at a time.

namespace {

// what is the message shown on failure; apply turns the armored file into the changed one;
// expected is the status decrypt must give.
struct Change {
  const char* what;
  std::function<Bytes(const Bytes& armoredFile)> apply;
  Status expected;
};

// Replaces only the first occurrence of from. A missing pattern fails the EXPECT and returns the
// text unchanged.
Bytes replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return bytesOf(text);
}

// Changes the binary file and armors it again.
std::function<Bytes(const Bytes&)> inBinary(std::function<void(Bytes&)> change) {
  return [change](const Bytes& file) {
    Bytes binary = binaryOf(file);
    change(binary);
    return armored(binary);
  };
}

// Finds the line that starts with "--- " (the MAC line) and returns the index just past its '\n',
// which is where the payload nonce starts.
std::size_t headerEnd(const Bytes& binary) {
  const std::string text = stringOf(binary);
  return text.find('\n', text.find("\n--- ") + 1) + 1;
}

// Replaces every '\n' with eol: "a\nb\n" with "\r\n" gives "a\r\nb\r\n".
std::string allLf(std::string s, std::string_view eol) {
  std::string out;
  for (const char c : s) c == '\n' ? out += eol : out += c;
  return out;
}

}  // namespace

TEST(AgeStrictness, EachChangeIsRefusedWithItsReason) {
  // 70000 bytes are one full chunk plus 4464 bytes.
  const Bytes plain = patterned(70000);  // two chunks
  const Bytes file = encryptQuick(plain);
  const std::string text = stringOf(file);
  // The stanza's last word and its line end, where the header is changed.
  const std::string factorArg = std::string(" ").append(std::to_string(kQuickFactor)).append("\n");

  const Change changes[] = {
      {"nothing changed", [](const Bytes& f) { return f; }, Status::Ok},
      {"white space around the armor",
       [](const Bytes& f) { return bytesOf(" \t\r\n\n" + stringOf(f) + "\r\n \t\n"); }, Status::Ok},
      {"CR LF throughout", [](const Bytes& f) { return bytesOf(allLf(stringOf(f), "\r\n")); }, Status::Ok},
      {"no line end after the end line", [](const Bytes& f) { return Bytes(f.begin(), f.end() - 1); },
       Status::Ok},
      {"CR LF on one line only", [&](const Bytes&) { return replaced(text, "-----\n", "-----\r\n"); },
       Status::DamagedArmor},
      {"text before the armor", [](const Bytes& f) { return bytesOf("note\n" + stringOf(f)); },
       Status::DamagedArmor},
      {"text after the armor", [](const Bytes& f) { return bytesOf(stringOf(f) + "x"); }, Status::DamagedArmor},
      {"no end line", [&](const Bytes&) { return replaced(text, std::string(age::armor::kEndLine) + "\n", ""); },
       Status::DamagedArmor},
      {"a line wrapped at 76", [&](const Bytes&) {
         std::string t = text;
         // The first data line starts after the begin line; firstData + 64 is the '\n' that ends
         // it.
         const std::size_t firstData = t.find('\n') + 1;
         t.erase(firstData + 64, 1);  // joins the first two data lines
         return bytesOf(t);
       }, Status::DamagedArmor},
      {"a data line dropped", [&](const Bytes&) {
         std::string t = text;
         // Removes 65 bytes from the middle: one 64-column data line and its '\n'. 64 base64
         // characters decode to a whole 48 bytes, so the armor still decodes and the shortened
         // payload is what fails.
         const std::size_t line = t.find('\n', t.size() / 2) + 1;
         t.erase(line, 65);
         return bytesOf(t);
       }, Status::DamagedPayload},
      {"work factor with a leading zero", inBinary([&](Bytes& b) {
         b = replaced(stringOf(b), factorArg, " 0" + factorArg.substr(1));
       }), Status::DamagedHeader},
      // Refused before scrypt runs: 2^40 would need 128 TiB.
      {"work factor 40", inBinary([&](Bytes& b) { b = replaced(stringOf(b), factorArg, " 40\n"); }),
       Status::WorkFactorTooHigh},
      {"padded salt", inBinary([&](Bytes& b) {
         std::string t = stringOf(b);
         // Inserting "==" just before " 4" pads the salt's base64, which the header must refuse.
         t.insert(t.find(factorArg), "==");
         b = bytesOf(t);
       }), Status::DamagedHeader},
      {"a second scrypt stanza", inBinary([&](Bytes& b) {
         std::string t = stringOf(b);
         // The stanza runs from "-> " up to "---"; a copy of it is inserted before the MAC line.
         const std::size_t stanza = t.find("-> ");
         const std::size_t end = t.find("---");
         t.insert(end, t.substr(stanza, end - stanza));
         b = bytesOf(t);
       }), Status::DamagedHeader},
      {"wrapped key changed", inBinary([&](Bytes& b) {
         std::string t = stringOf(b);
         // The first character after the stanza line is the start of the wrapped key; toggling it
         // between A and B changes the key without making the base64 invalid.
         char& c = t[t.find(factorArg) + factorArg.size()];
         c = c == 'A' ? 'B' : 'A';
         b = bytesOf(t);
       }), Status::WrongPassphrase},
      {"MAC changed", inBinary([&](Bytes& b) {
         std::string t = stringOf(b);
         // The first character of the MAC, just after "--- ".
         char& c = t[t.find("--- ") + 4];
         c = c == 'A' ? 'B' : 'A';
         b = bytesOf(t);
       }), Status::DamagedMac},
      {"payload byte flipped", inBinary([](Bytes& b) { b[headerEnd(b) + 100] ^= 1; }), Status::DamagedPayload},
      {"payload nonce changed", inBinary([](Bytes& b) { b[headerEnd(b)] ^= 1; }), Status::DamagedPayload},
      {"last chunk cut off", inBinary([](Bytes& b) { b.resize(headerEnd(b) + 16 + 65536 + 16); }),
       Status::DamagedPayload},
      {"one byte cut off", inBinary([](Bytes& b) { b.pop_back(); }), Status::DamagedPayload},
      {"a byte appended", inBinary([](Bytes& b) { b.push_back(0); }), Status::DamagedPayload},
      {"an empty chunk appended", inBinary([](Bytes& b) { b.resize(b.size() + 16); }), Status::DamagedPayload},
      {"nonce but no chunk", inBinary([](Bytes& b) { b.resize(headerEnd(b) + 16); }), Status::DamagedPayload},
      // The file then ends before the header's nonce is complete.
      {"payload removed", inBinary([](Bytes& b) { b.resize(headerEnd(b)); }), Status::DamagedHeader},
  };
  for (const Change& c : changes) {
    const age::Decrypted got = age::decrypt(c.apply(file), bytesOf("correct horse"));
    EXPECT_EQ(got.status, c.expected) << c.what;
    if (c.expected == Status::Ok) {
      EXPECT_TRUE(got.plain == plain) << c.what;
    } else {
      EXPECT_TRUE(got.plain.empty()) << c.what;
    }
  }
  // A trailing space makes the passphrase a different one.
  EXPECT_EQ(age::decrypt(file, bytesOf("correct horse ")).status, Status::WrongPassphrase);
}

TEST(AgeInspect, TellsTheWorkFactorWithoutThePassphrase) {
  const Bytes file = encryptQuick(bytesOf("x"));
  const age::Info armoredInfo = age::inspect(file);
  EXPECT_EQ(armoredInfo.status, Status::Ok);
  EXPECT_EQ(armoredInfo.workFactor, kQuickFactor);
  EXPECT_EQ(age::inspect(binaryOf(file)).workFactor, kQuickFactor);
  // Bytes that are neither armor nor a binary header are reported as damaged armor; a header line
  // alone is a damaged header.
  EXPECT_EQ(age::inspect(bytesOf("garbage")).status, Status::DamagedArmor);
  EXPECT_EQ(age::inspect(bytesOf("age-encryption.org/v1\n")).status, Status::DamagedHeader);
}

// ---------------------------------------------------------------------------
// The streaming forms, fed in pieces of assorted sizes: what they write is
// what decrypt reads, and what they read gives what decrypt gives.

namespace {

// Uses the same cycling of piece sizes as decryptInPieces. Empty text calls update zero times: it
// goes straight from start to finish.
Bytes encryptInPieces(ByteView plain, bool armored, const std::vector<std::size_t>& pieces) {
  age::Encryptor e;
  Bytes file;
  EXPECT_EQ(e.start(bytesOf("correct horse"), kQuickFactor, armored, file), Status::Ok);
  for (std::size_t pos = 0, k = 0; pos < plain.size();) {
    const std::size_t n = std::min(pieces[k++ % pieces.size()], plain.size() - pos);
    EXPECT_EQ(e.update(plain.subspan(pos, n), file), Status::Ok);
    pos += n;
  }
  EXPECT_EQ(e.finish(file), Status::Ok);
  return file;
}

}  // namespace

TEST(AgeStreaming, EncryptedInPiecesReadsBackEitherWay) {
  const std::size_t sizes[] = {0, 1, 65535, 65536, 65537, 3 * 65536};
  for (const std::size_t n : sizes) {
    const Bytes plain = patterned(n);
    for (const bool armor : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (armor ? " armored" : " binary"));
      const Bytes file = encryptInPieces(plain, armor, kOddPieces);
      const Bytes binary = armor ? binaryOf(file) : file;
      if (armor) {
        expectStrictArmor(file);
        EXPECT_EQ(file.size(), age::armor::armoredSize(binary.size()));
      }
      // An empty final chunk only for an empty text, as encrypt writes.
      EXPECT_EQ(binary.size(), headerEnd(binary) + age::payload::sealedSize(n));

      const age::Decrypted whole = age::decrypt(file, bytesOf("correct horse"));
      ASSERT_EQ(whole.status, Status::Ok);
      EXPECT_TRUE(whole.plain == plain);
      const age::Decrypted streamed = decryptInPieces(file, kOddPieces, withPassphrase("correct horse"));
      ASSERT_EQ(streamed.status, Status::Ok);
      EXPECT_TRUE(streamed.plain == plain);
    }
  }
}

TEST(AgeStreaming, EveryVectorInPiecesGivesWhatTheWholeFileGives) {
  // The piece sets are: single bytes, the odd sizes, and one 1 GiB piece.
  const std::vector<std::vector<std::size_t>> pieceSets = {{1}, kOddPieces, {std::size_t{1} << 30}};
  for (const Vector& v : loadTestkit()) {
    const age::Decrypted whole = decryptVector(v);
    const auto range = v.fields.equal_range("passphrase");
    const Bytes fileKey = fromHex(v.field("file key"));
    // Tries the passphrases in turn on one decryptor, retrying after each WrongPassphrase, which
    // the next test shows a Decryptor allows.
    const Unlock unlock = [&](age::Decryptor& d) {
      if (range.first == range.second) return age::detail::unlockWithFileKey(d, fileKey);
      Status s = Status::WrongPassphrase;
      for (auto it = range.first; it != range.second && s == Status::WrongPassphrase; ++it) {
        s = d.unlock(bytesOf(it->second));
      }
      return s;
    };
    for (const auto& pieces : pieceSets) {
      // Single bytes through the vectors of many chunks only slow the test.
      if (pieces.front() == 1 && pieces.size() == 1 && v.file.size() > 100000) continue;
      const age::Decrypted streamed = decryptInPieces(v.file, pieces, unlock);
      EXPECT_EQ(streamed.status, whole.status) << v.name << " in pieces of " << pieces.front();
      // Text is compared only on success; on failure the streamed text may hold chunks verified
      // before the error, so only the statuses must agree.
      if (whole.status == Status::Ok) {
        EXPECT_TRUE(streamed.plain == whole.plain) << v.name;
      }
    }
  }
}

TEST(AgeStreaming, InfoBeforeThePassphraseAndAnotherTryAfterAWrongOne) {
  const Bytes file = encryptQuick(bytesOf("x"));
  age::Decryptor d;
  Bytes plain;
  // Before any bytes arrive, info reports a damaged header.
  EXPECT_EQ(d.info().status, Status::DamagedHeader);
  // The first 60 bytes of the armored file do not yet complete the header.
  ASSERT_EQ(d.update(ByteView(file).first(60), plain), Status::Ok);
  EXPECT_FALSE(d.headerReady());
  ASSERT_EQ(d.update(ByteView(file).subspan(60), plain), Status::Ok);
  ASSERT_TRUE(d.headerReady());
  EXPECT_EQ(d.info().status, Status::Ok);
  EXPECT_EQ(d.info().workFactor, kQuickFactor);
  EXPECT_EQ(d.unlock(bytesOf("wrong")), Status::WrongPassphrase);
  // The same decryptor accepts a second try after a wrong passphrase.
  ASSERT_EQ(d.unlock(bytesOf("correct horse")), Status::Ok);
  // All bytes were fed before unlock, so the one-byte text comes out through finish.
  ASSERT_EQ(d.finish(plain), Status::Ok);
  EXPECT_EQ(stringOf(plain), "x");

  const Vector forKey = loadVector(std::filesystem::path(TXTSEAL_AGE_TESTKIT_DIR) / "armor_x25519");
  age::Decryptor other;
  ASSERT_EQ(other.update(forKey.file, plain), Status::Ok);
  // A file made for a key is known to be one as soon as its header is read, before any passphrase
  // is tried.
  EXPECT_EQ(other.info().status, Status::NotForPassphrase);
  EXPECT_EQ(other.unlock(bytesOf("password")), Status::NotForPassphrase);
}

// binaryTextSize works out the text size from the header and the total file size. It gives nullopt
// before the header is read, for armored input, and for a size that no payload can have.
TEST(AgeStreaming, ABinaryFileTellsItsTextSizeByItsHeader) {
  // Sizes around the chunk: a full final chunk, and one byte into the next.
  for (const std::size_t n : {std::size_t{0}, std::size_t{65536}, std::size_t{65537}}) {
    for (const bool armor : {false, true}) {
      const Bytes file = encryptInPieces(patterned(n), armor, {std::size_t{1} << 30});
      age::Decryptor d;
      Bytes plain;
      EXPECT_EQ(d.binaryTextSize(file.size()), std::nullopt) << "no header yet";
      // 400 bytes, or the whole file if it is smaller, are enough here for the header to be ready
      // in both forms.
      ASSERT_EQ(d.update(ByteView(file).first(std::min<std::size_t>(file.size(), 400)), plain), Status::Ok);
      ASSERT_TRUE(d.headerReady());
      EXPECT_EQ(d.binaryTextSize(file.size()), armor ? std::nullopt : std::optional<std::uint64_t>(n)) << n;
    }
  }
  // A size no payload has: a nonce and a chunk too short for its tag.
  const Bytes file = encryptInPieces({}, false, {std::size_t{1} << 30});
  age::Decryptor d;
  Bytes plain;
  ASSERT_EQ(d.update(file, plain), Status::Ok);
  // Empty text is a nonce plus one empty 16-byte sealed chunk; one byte less leaves a 15-byte
  // chunk, shorter than its tag.
  EXPECT_EQ(d.binaryTextSize(file.size() - 1), std::nullopt);
}

TEST(AgeStreaming, DamagedPayloadStopsTheTextAndSticks) {
  const Bytes plain = patterned(3 * 65536);
  const Bytes good = encryptInPieces(plain, false, {std::size_t{1} << 30});
  // payload is the index of the first chunk, after the header and the 16-byte nonce; feeding up to
  // there makes the header ready before unlock.
  const std::size_t payload = headerEnd(good) + 16;
  const std::size_t sealedChunk = 65536 + 16;

  struct Row {
    const char* what;
    std::function<void(Bytes&)> change;
    // verifiedChunks is how many chunks of text the decryptor releases before it fails.
    std::size_t verifiedChunks;  // handed out before the failure
  };
  const Row rows[] = {
      {"first chunk flipped", [&](Bytes& f) { f[payload + 5] ^= 1; }, 0},
      {"second chunk flipped", [&](Bytes& f) { f[payload + sealedChunk + 5] ^= 1; }, 1},
      // The last chunk read was sealed as one with more after it.
      {"cut at a chunk boundary", [&](Bytes& f) { f.resize(payload + 2 * sealedChunk); }, 1},
  };
  for (const Row& r : rows) {
    Bytes file = good;
    r.change(file);
    age::Decryptor d;
    Bytes out;
    ASSERT_EQ(d.update(ByteView(file).first(payload), out), Status::Ok) << r.what;
    ASSERT_EQ(d.unlock(bytesOf("correct horse")), Status::Ok) << r.what;
    Status s = d.update(ByteView(file).subspan(payload), out);
    // finish is reached only if update did not already fail.
    if (s == Status::Ok) s = d.finish(out);
    EXPECT_EQ(s, Status::DamagedPayload) << r.what;
    EXPECT_EQ(out.size(), r.verifiedChunks * 65536) << r.what;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << r.what;
    // The failure sticks: later update and finish calls keep returning DamagedPayload and release
    // no more text.
    EXPECT_EQ(d.update(bytesOf("more"), out), Status::DamagedPayload) << r.what;
    EXPECT_EQ(d.finish(out), Status::DamagedPayload) << r.what;
    EXPECT_EQ(out.size(), r.verifiedChunks * 65536) << r.what;
  }
}

TEST(AgeStreaming, AHeaderThatNeverEndsIsRefusedAtItsCap) {
  // Stanza body lines go on and on, no MAC line in sight.
  const std::string line(64, 'A');
  // A valid header line and scrypt stanza line; the lines of 64 A's fed after them keep the stanza
  // body going without end.
  std::string start = "age-encryption.org/v1\n-> scrypt c2FsdHNhbHRzYWx0c2FsdA 10\n";
  age::Decryptor d;
  Bytes plain;
  ASSERT_EQ(d.update(bytesOf(start), plain), Status::Ok);
  Status s = Status::Ok;
  std::size_t fed = start.size();
  const Bytes piece = bytesOf(line + "\n");
  // Feeds 65-byte lines until a status other than Ok comes back or the bytes fed pass
  // kMaxHeaderSize, so at most one line past the cap is sent.
  while (s == Status::Ok && fed <= age::Decryptor::kMaxHeaderSize) {
    s = d.update(piece, plain);
    fed += piece.size();
  }
  EXPECT_EQ(s, Status::DamagedHeader);
  // A header that was refused is never ready, and info keeps reporting it as damaged.
  EXPECT_FALSE(d.headerReady());
  EXPECT_EQ(d.info().status, Status::DamagedHeader);
}
