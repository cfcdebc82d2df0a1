/*
 * Declares the step that turns a digest's raw bytes into Text, shared by the web and Windows
 * hashHex implementations.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace txtseal::detail {
/* Both callers pass the digest buffer and its byte count; the Windows one passes the size the
   provider reported. */
Text renderDigest(const std::uint8_t* digest, std::size_t length);
}
