// The scrypt stanza that wraps a file's key under a passphrase:
//
//   -> scrypt <salt, 16 bytes> <work factor>
//   <the file key sealed with ChaCha20-Poly1305 under
//    scrypt(passphrase, "age-encryption.org/v1/scrypt" || salt, 2^work factor)>
#pragma once

#include <string>
#include <string_view>

#include "age/age.h"
#include "crypto/crypto.h"
#include "header.h"

namespace txtseal::age::scrypt {

// The header of a new file with a fresh salt: the stanza wrapping fileKey
// and the MAC line, ready to be followed by the payload.
[[nodiscard]] Status makeHeader(ByteView passphrase, int workFactor, ByteView fileKey, std::string& header);

// What a parsed header tells of itself without the passphrase: Ok for a
// well-formed header made for a passphrase, with its work factor.
[[nodiscard]] Info infoOf(const header::Header& h);

// Unwraps the file key of a header that infoOf found Ok. WrongPassphrase
// when the passphrase does not open it.
[[nodiscard]] Status unwrap(const header::Header& h, ByteView passphrase, crypto::SecretBytes& fileKey);

}  // namespace txtseal::age::scrypt
