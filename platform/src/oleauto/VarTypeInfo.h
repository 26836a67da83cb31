// Facts about VARTYPE codes shared by variants and safe arrays.
#pragma once

#include "tav/autotypes.h"

namespace tav::oleauto {

// The byte size of a value of the base type vt (no VT_ARRAY/VT_BYREF bits): 1 to 16 for
// numbers, pointers, BSTR and DECIMAL, 24 for VT_VARIANT; 0 for types that have no fixed
// size (VT_RECORD, whose size comes from its IRecordInfo) or no value at all.
ULONG ValueSize(VARTYPE vt);

// True when vt may be held by a VARIANT, including VT_ARRAY and VT_BYREF forms.
bool IsVariantType(VARTYPE vt);

// True when vt may be the element type of a safe array.
bool IsArrayElementType(VARTYPE vt);

}  // namespace tav::oleauto
