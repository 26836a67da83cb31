// One node of the setting tree: its place in the tree and, for a setting, its type, flags,
// default and enumerated values. Definitions are shared by every collection.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SettingValue.h"

namespace quenbase {

struct SettingDefinition {
  std::string name;  // own name, as defined; empty for the root
  HSETTING parent = 0;
  std::vector<HSETTING> children;  // in the order they were made
  int type = STS_UNDEFINED;
  int flags = 0;
  bool deleted = false;
  SettingValue defaults;
  std::vector<std::pair<std::string, int32_t>> enumValues;

  size_t ArraySize() const {
    if (!HasValueType(type)) return 0;
    if (IsIntType(type)) return defaults.ints.size();
    if (IsDoubleType(type)) return defaults.doubles.size();
    return 1;
  }
  bool AllowsEnumValue(int32_t value) const {
    for (const auto& entry : enumValues)
      if (entry.second == value) return true;
    return false;
  }
  // Brings a stored Int element into the definition's range; false when it is refused.
  bool AcceptInt(int32_t& value) const {
    if (IsBoolType(type)) value = value != 0 ? 1 : 0;
    return !IsEnumType(type) || AllowsEnumValue(value);
  }
};

}  // namespace quenbase
