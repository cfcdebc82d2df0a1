// Sealing against the literal writing (one snprintf per byte, then the check
// code), and reading back: a sealed text unseals to the text it was made
// from, and every path encodes and decodes the text's bytes as the literal
// codec does, into outputs at any alignment.
//
// Input: a byte that picks the key and the outputs' offset, then the text (up
// to its first zero byte, as every text ends).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "literal_codec.h"
#include "sealed/hex.h"
#include "sealed/seal.h"

using namespace txtseal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const fuzz::Key& key = fuzz::keyFor(data[0]);
  const std::size_t offset = (data[0] >> 2) & 63;
  const Text plain{std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
  const ByteView bytes = viewBytes(plain);

  const Text sealed = sealText(plain, Text{key.key});
  const std::string expectedBody = literal::literalBytesToHex(bytes, fuzz::kSealMask);
  fuzz::check(sealed.str() == expectedBody + std::string(key.checkCode),
              "sealText differs from the literal writing");
  fuzz::check(tryUnsealText(sealed, Text{key.key}) == std::optional<Text>(plain),
              "a sealed text does not unseal to its text");

  for (const hex::Path& path : hex::availablePaths()) {
    std::string hexOut(offset + expectedBody.size(), '\0');
    path.encode(bytes.data(), bytes.size(), fuzz::kSealMask, hexOut.data() + offset);
    fuzz::check(std::string_view(hexOut).substr(offset) == expectedBody,
                "encode differs from the literal writing", path.name);
    std::vector<std::uint8_t> back(offset + bytes.size());
    const std::size_t written = path.decode(hexOut.data() + offset, expectedBody.size(), fuzz::kSealMask,
                                            /*stopAtZero=*/true, back.data() + offset);
    fuzz::check(written == bytes.size() &&
                    std::equal(bytes.begin(), bytes.end(), back.begin() + static_cast<std::ptrdiff_t>(offset)),
                "decode does not give back the encoded bytes", path.name);
  }
  return 0;
}
