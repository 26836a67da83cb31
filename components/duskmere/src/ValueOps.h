// Operations on data-container values that the containers share: making, copying and
// comparing values, whatever implementation of ICVVar they come from.
#pragma once

#include <string>
#include <string_view>

#include "CVVar.h"

namespace duskmere {

class ValueOps {
 public:
  static DM::IP<DM::ICVVar> New();
  static DM::IP<DM::ICVVar> Long(LONG value);
  static DM::IP<DM::ICVVar> TextA(const char* value);
  static DM::IP<DM::ICVVar> Text(std::u16string_view value);
  static DM::IP<DM::ICVVar> Object(IUnknown* value);
  // Gives target the type and content of source.
  static HRESULT Assign(DM::ICVVar* target, DM::ICVVar* source);
  // A new value of the same type and content (objects and vectors are shared, not copied).
  static HRESULT Copy(DM::ICVVar* source, DM::IP<DM::ICVVar>& copy);
  // True when both have the same type code and equal content (objects: the same pointer).
  static bool Same(DM::ICVVar* a, DM::ICVVar* b);
  // The wide text of a value (empty when it holds none).
  static std::u16string TextOf(DM::ICVVar* value);
};

}  // namespace duskmere
