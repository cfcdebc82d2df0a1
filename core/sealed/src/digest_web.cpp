// The digest in the web page: MD5 from @noble/hashes (its legacy module),
// which the page's script bundles as txtsealPrimitives. MD5 is the one
// algorithm the sealed format asks for, and the only one offered here.
#include <emscripten.h>

#include <array>

#include "digest_render.h"
#include "sealed/digest.h"

namespace txtseal {

namespace {

// Writes the 16 bytes of the digest of size bytes at data to digest; false
// when the library is missing or fails.
EM_JS(bool, md5Digest, (const std::uint8_t* data, std::size_t size, std::uint8_t* digest), {
  try {
    data >>>= 0;
    digest >>>= 0;
    HEAPU8.set(txtsealPrimitives.md5(HEAPU8.subarray(data, data + (size >>> 0))), digest);
    return true;
  } catch (e) {
    return false;
  }
});

}  // namespace

Text hashHex(const Bytes& data, AlgorithmId algorithm, std::size_t length) {
  if (algorithm != kAlgorithmMd5 || length < kMd5Length) return {};
  std::array<std::uint8_t, kMd5Length> digest{};
  if (!md5Digest(data.data(), data.size(), digest.data())) return {};
  return detail::renderDigest(digest.data(), digest.size());
}

}  // namespace txtseal
