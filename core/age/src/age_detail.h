// For tests only: decryption with a given file key in place of the passphrase,
// so that files wrapped for other recipients still run through the armor,
// header, MAC and payload checks. Not part of the product's interface.
#pragma once

#include "age/age.h"

namespace txtseal::age::detail {

// The stanzas are parsed but not read: the file key opens the MAC and payload.
[[nodiscard]] Decrypted decryptWithFileKey(ByteView file, ByteView fileKey);

}  // namespace txtseal::age::detail
