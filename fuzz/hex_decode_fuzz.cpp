// The hex body reader against the literal reading (one sscanf per pair): every
// path this CPU runs and the dispatching entry point, on any bytes, with any
// mask, stopping at a zero byte or not, into outputs at any alignment; and
// hexToBytes, which reads a text up to its first zero byte.
//
// Input: an options byte (bit 0: stop at zero; bits 1-5: the output's offset
// from its buffer's start), the mask, then the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "literal_codec.h"
#include "sealed/hex.h"

using namespace txtseal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool stopAtZero = (data[0] & 1) != 0;
  const std::size_t offset = (data[0] >> 1) & 31;
  const std::uint8_t mask = data[1];
  // The body ends where libFuzzer's buffer ends, so a read past it is seen.
  const char* body = reinterpret_cast<const char*>(data + 2);
  const std::size_t n = size - 2;

  const std::vector<std::uint8_t> expected =
      literal::literalHexToBytes(std::string_view(body, n), mask, stopAtZero);
  std::vector<hex::Path> paths(hex::availablePaths().begin(), hex::availablePaths().end());
  paths.push_back({"dispatch", hex::encode, hex::decode, false});
  for (const hex::Path& path : paths) {
    // Exactly the room the call is given, so a write past it is seen too.
    std::vector<std::uint8_t> out(offset + n / 2);
    const std::size_t written = path.decode(body, n, mask, stopAtZero, out.data() + offset);
    fuzz::check(written == expected.size() &&
                    std::equal(expected.begin(), expected.end(), out.begin() + static_cast<std::ptrdiff_t>(offset)),
                "decode differs from the literal reading", path.name);
  }

  const Text text{std::string_view(body, n)};
  fuzz::check(hexToBytes(text) == literal::literalHexToBytes(text.view()),
              "hexToBytes differs from the literal reading");
  return 0;
}
