// HKDF-SHA-256 (extract, then expand) on the backend's HMAC: the same
// construction for every backend.
#include <algorithm>
#include <array>
#include <cstring>

#include "crypto/crypto.h"

namespace txtseal::crypto {

bool hkdfSha256(ByteView ikm, ByteView salt, std::string_view info, std::span<std::uint8_t> out) {
  constexpr std::size_t kHash = HmacSha256::kSize;
  if (out.size() > 255 * kHash) return false;
  // HMAC pads its key with zeroes, so 32 zero bytes are the empty salt.
  static constexpr std::array<std::uint8_t, kHash> kZeroSalt{};
  SecretBytes prk(kHash);
  {
    auto extract = HmacSha256::create(salt.empty() ? ByteView(kZeroSalt) : salt);
    if (!extract || !extract->update(ikm) || !extract->finish(prk.span().first<kHash>())) return false;
  }
  SecretBytes block(kHash);
  std::size_t done = 0;
  for (std::uint8_t counter = 1; done < out.size(); ++counter) {
    auto expand = HmacSha256::create(prk.view());
    const std::uint8_t counterByte[1] = {counter};
    if (!expand || (counter > 1 && !expand->update(block.view())) ||
        !expand->update({reinterpret_cast<const std::uint8_t*>(info.data()), info.size()}) ||
        !expand->update(counterByte) || !expand->finish(block.span().first<kHash>())) {
      return false;
    }
    const std::size_t n = std::min(kHash, out.size() - done);
    std::memcpy(out.data() + done, block.data(), n);
    done += n;
  }
  return true;
}

}  // namespace txtseal::crypto
