// Decodes a type library in the project's binary format (docs/typelib.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "LibData.h"

namespace tav::typelib {

// The signature the format starts with.
inline constexpr char kMagic[8] = {'T', 'A', 'V', 'T', 'Y', 'P', 'L', 'B'};

// True when the bytes start with the signature.
bool HasTypeLibSignature(const uint8_t* data, size_t size);

// Decodes and checks every offset, count, index and string; TYPE_E_INVALIDSTATE for any
// malformed or truncated input, which is never read out of bounds.
HRESULT ReadTypeLib(const uint8_t* data, size_t size, LibData& out);

}  // namespace tav::typelib
