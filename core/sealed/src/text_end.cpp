/*
 * Follows a text fed in pieces up to its first zero byte, keeping its length and its last kKept
 * bytes so that its end can be compared with a check code.
 */
#include "sealed/text_end.h"

#include <algorithm>
#include <cstring>

namespace txtseal {

bool SealedTextEnd::feed(ByteView piece) {
  if (ended_) return false;
  const void* zero = std::memchr(piece.data(), 0, piece.size());
  const std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - piece.data()) : piece.size();
  // The last bytes of the text: those of this piece, after those kept before.
  const std::size_t fromPiece = std::min(n, kKept);
  const std::size_t kept = std::min(tailSize_, kKept - fromPiece);
  // Keeps the newest bytes already held at the front; with a full tail and a 3-byte piece, the
  // oldest 3 drop out.
  std::memmove(tail_.data(), tail_.data() + tailSize_ - kept, kept);
  std::memcpy(tail_.data() + kept, piece.data() + n - fromPiece, fromPiece);
  tailSize_ = kept + fromPiece;
  length_ += n;
  // Once a zero byte has come, every later feed is refused.
  ended_ = zero != nullptr;
  return !ended_;
}

bool SealedTextEnd::endsLikeCheckCode() const {
  return tailSize_ == kKept && std::all_of(tail_.begin(), tail_.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

bool SealedTextEnd::endsIn(const Text& checkCode) const { return !checkCode.empty() && last() == checkCode.view(); }

}  // namespace txtseal
