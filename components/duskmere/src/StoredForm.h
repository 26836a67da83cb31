// The stored form of data-container maps and values: little-endian "CVM1", the entry count,
// then per entry its key and its value, each as a type code and a payload (integers 4 bytes,
// booleans 1, doubles 8, texts and byte blocks a 32-bit length and the units, GUIDs 16,
// vectors a count and their elements). Entries whose key or value is an object or a handle
// are not stored; an object inside a vector is stored as an empty value.
#pragma once

#include <vector>

#include "CVMap.h"

namespace duskmere {

class StoredForm {
 public:
  static void Write(const std::vector<CVMap::Entry>& entries, std::vector<BYTE>& out);
  // HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for anything but a whole, well-formed stored form.
  static HRESULT Read(const BYTE* data, size_t size, std::vector<CVMap::Entry>& entries);
  // One value alone (type code and payload), as the map stores it.
  static bool WriteValue(DM::ICVVar* value, std::vector<BYTE>& out);
  static HRESULT ReadValue(const BYTE*& data, const BYTE* end, DM::IP<DM::ICVVar>& value, int depth = 0);
};

}  // namespace duskmere
