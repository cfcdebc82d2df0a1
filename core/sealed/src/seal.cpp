#include "sealed/seal.h"

#include <cstring>
#include <string>
#include <utility>

#include "sealed/digest.h"
#include "sealed/hex.h"
#include "text_access.h"

namespace txtseal {

namespace {
constexpr std::uint8_t kMaskByte = lowByte(kByteMask);
}

Text makeCheckCode(const Text& key) {
  return toUpper(textMid(digestText(textToBytes(key)), 3, kCheckCodeLength));
}

Text keyFor(Text password) { return password.empty() ? Text(kDefaultKey) : std::move(password); }

std::optional<Text> checkCodeFor(const Text& key) {
  Text checkCode = makeCheckCode(key);
  if (checkCode.size() != static_cast<std::size_t>(kCheckCodeLength)) return std::nullopt;
  return checkCode;
}

Text sealText(const Text& plain, const Text& key) {
  const Text checkCode = makeCheckCode(key);
  const std::size_t bodyLength = 2 * plain.size();
  std::string sealed(bodyLength + checkCode.size(), '\0');
  hex::encode(reinterpret_cast<const std::uint8_t*>(plain.view().data()), plain.size(), kMaskByte,
              sealed.data());
  sealed.replace(bodyLength, checkCode.size(), checkCode.view());
  return TextAccess::adopt(std::move(sealed));
}

std::optional<Text> tryUnsealText(const Text& sealed, const Text& key) {
  const Text checkCode = makeCheckCode(key);
  // An empty check code (no digest) matches nothing, not even a text of
  // fewer than nine bytes whose last "nine" are shorter.
  if (checkCode.size() != static_cast<std::size_t>(kCheckCodeLength) ||
      !textEquals(textRight(sealed, kCheckCodeLength), checkCode)) {
    return std::nullopt;
  }
  const std::size_t bodyLength = sealed.size() - checkCode.size();
  std::string plain(bodyLength / 2, '\0');
  const std::size_t written =
      hex::decode(sealed.view().data(), bodyLength, kMaskByte, /*stopAtZero=*/true,
                  reinterpret_cast<std::uint8_t*>(plain.data()));
  plain.resize(written);
  return TextAccess::adopt(std::move(plain));
}

Text unsealText(const Text& sealed, const Text& key) {
  return tryUnsealText(sealed, key).value_or(Text{});
}

void sealPiece(ByteView plain, char* out) { hex::encode(plain.data(), plain.size(), kMaskByte, out); }

Unsealer::Unsealer(Text checkCode) : checkCode_(std::move(checkCode)) {}

std::size_t Unsealer::decode(const char* in, std::size_t n, std::uint8_t* out) {
  if (plainEnded_ || n == 0) return 0;
  // Decoded in full, then cut at the first zero: the whole-text decoder
  // stops there too, and the zero is rare enough not to be worth a second
  // kernel.
  const std::size_t written = hex::decode(in, n, kMaskByte, /*stopAtZero=*/false, out);
  if (const void* zero = std::memchr(out, 0, written)) {
    plainEnded_ = true;
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - out);
  }
  return written;
}

std::size_t Unsealer::feed(std::string_view in, std::uint8_t* out) {
  if (ended_ || in.empty()) return 0;
  if (const void* zero = std::memchr(in.data(), 0, in.size())) {
    in = in.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - in.data()));
    ended_ = true;
  }
  // Of the held bytes and these, all but the last nine (the check code, if
  // the text ends here) are body, taken in whole pairs from the text's
  // start; what is left is held for the next piece.
  constexpr std::size_t checkLength = kHeld - 1;
  const std::size_t total = heldSize_ + in.size();
  std::size_t body = total > checkLength ? total - checkLength : 0;
  body -= body % 2;
  if (body <= heldSize_) {
    // A short piece: the body lies within the held bytes.
    const std::size_t written = decode(held_.data(), body, out);
    std::memmove(held_.data(), held_.data() + body, heldSize_ - body);
    heldSize_ -= body;
    if (!in.empty()) std::memcpy(held_.data() + heldSize_, in.data(), in.size());
    heldSize_ += in.size();
    return written;
  }
  // The held bytes, with one of the piece's when a pair straddles the two,
  // go through the small buffer; the rest of the body is decoded where it lies.
  const std::size_t pad = heldSize_ % 2;
  std::memcpy(held_.data() + heldSize_, in.data(), pad);
  std::size_t written = decode(held_.data(), heldSize_ + pad, out);
  const std::size_t bodyEnd = body - heldSize_;  // in the piece
  written += decode(in.data() + pad, bodyEnd - pad, out + written);
  heldSize_ = in.size() - bodyEnd;
  std::memcpy(held_.data(), in.data() + bodyEnd, heldSize_);
  return written;
}

bool Unsealer::fits() const {
  return checkCode_.size() == static_cast<std::size_t>(kCheckCodeLength) &&
         heldSize_ >= checkCode_.size() &&
         std::memcmp(held_.data() + heldSize_ - checkCode_.size(), checkCode_.view().data(), checkCode_.size()) == 0;
}

}  // namespace txtseal
