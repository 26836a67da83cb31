// One value of a setting: the elements of its family (one for a scalar setting, the array
// size for an array), or its text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QuenbaseSettings.h"

namespace quenbase {

struct SettingValue {
  std::vector<int32_t> ints;     // STS_ENUM, STS_INT, STS_BOOL and the Int arrays
  std::vector<double> doubles;   // STS_DOUBLE, STS_ARRAY_DOUBLE
  std::string text;              // STS_STRING (UTF-8)
  std::u16string wide;           // STS_USTRING

  bool operator==(const SettingValue&) const = default;
};

// The families of the types.
inline bool IsArrayType(int type) { return type >= STS_ARRAY_INT && type <= STS_SET; }
inline bool IsIntType(int type) {
  return type == STS_ENUM || type == STS_INT || type == STS_BOOL || type == STS_ARRAY_INT || type == STS_ARRAY_ENUM ||
         type == STS_ARRAY_BOOL || type == STS_SET;
}
inline bool IsDoubleType(int type) { return type == STS_DOUBLE || type == STS_ARRAY_DOUBLE; }
inline bool IsEnumType(int type) { return type == STS_ENUM || type == STS_ARRAY_ENUM || type == STS_SET; }
inline bool IsBoolType(int type) { return type == STS_BOOL || type == STS_ARRAY_BOOL; }
// A type that carries a value (group and reference nodes carry none).
inline bool HasValueType(int type) { return type >= STS_ENUM && type <= STS_SET; }

}  // namespace quenbase
