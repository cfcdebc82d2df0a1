// The hex body of a sealed text: bytes written as upper-case hex digit pairs
// and read back pair by pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace txtseal {

// Each byte as two upper-case hex digits, high digit first ("%02X").
[[nodiscard]] Text bytesToHex(const Bytes& bytes);

// Reads the text in pairs at even offsets from its start. Each pair is read
// the way C's sscanf("%x") reads a two-character string: white space first is
// skipped, a sign is taken, digits of either case count, a negative value is
// taken in two's complement, and "0x" or "0X" (a prefix with no digit after
// it) converts nothing. A pair that converts nothing adds no byte and does not
// shift the pairs after it; an odd last byte is ignored.
[[nodiscard]] Bytes hexToBytes(const Text& hex);

namespace hex {

// The codec kernels, with the byte mask folded in so that sealing and
// unsealing each take one pass over their data.

// Writes 2 * n characters to out: each input byte XOR mask, as two digits.
void encode(const std::uint8_t* in, std::size_t n, std::uint8_t mask, char* out);

// Reads n characters in pairs as hexToBytes does (a zero byte ends a pair
// string as it ends a C string). Each converted value is XORed with mask and
// written to out, which has room for n / 2 bytes. With stopAtZero, decoding
// ends before the first output byte that is zero. Returns the bytes written.
std::size_t decode(const char* in, std::size_t n, std::uint8_t mask, bool stopAtZero,
                   std::uint8_t* out);

// What sscanf("%x") makes of the string c0 c1: the converted value's low byte,
// or -1 when nothing converts.
int readPair(unsigned char c0, unsigned char c1);

// Outputs of this many bytes or more are written with streaming stores, which
// go to memory past the cache instead of reading each output line in first.
// A smaller output stays in the cache, where its reader (a write to a file,
// a text box) finds it soon after. On a server with a 480 MiB L3 the
// streaming stores began to win between 16 and 32 MiB of sealed output, and
// at 64 MiB of unsealed output; at 16 MiB they still lost.
inline constexpr std::size_t kStreamFromBytes = std::size_t{32} << 20;

// The implementations this CPU can run, portable first. Each vector one comes
// twice: with ordinary stores and with streaming stores (at any size; its
// first bytes, up to the alignment the streaming stores need, and its last go
// with ordinary ones). encode and decode above dispatch to the last path with
// ordinary stores, or, for an output of kStreamFromBytes or more, to the last
// with streaming stores. Tests and the benchmark take each in turn.
using EncodeFn = void (*)(const std::uint8_t*, std::size_t, std::uint8_t, char*);
using DecodeFn = std::size_t (*)(const char*, std::size_t, std::uint8_t, bool, std::uint8_t*);
struct Path {
  const char* name;
  EncodeFn encode;
  DecodeFn decode;
  bool streams;
};
std::span<const Path> availablePaths();

}  // namespace hex
}  // namespace txtseal
