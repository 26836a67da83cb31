// Sizes and validity of VARTYPE codes.
#include "VarTypeInfo.h"

namespace tav::oleauto {

ULONG ValueSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_PTR:
    case VT_INT_PTR:
    case VT_UINT_PTR:
      return 8;
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    case VT_VARIANT:
      return sizeof(VARIANT);
    // VT_EMPTY, VT_NULL and VT_RECORD end here, as does a code with flag bits still set, so
    // callers must mask those off first.
    default:
      return 0;
  }
}

bool IsArrayElementType(VARTYPE vt) {
  // VT_RECORD is named because its size reads as 0, and VT_PTR is excluded although it has a size.
  return vt == VT_RECORD || (vt != VT_PTR && ValueSize(vt) != 0);
}

bool IsVariantType(VARTYPE vt) {
  if (vt & (VT_VECTOR | VT_RESERVED)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  // Tested before VT_BYREF, so a reference to an array is judged by its element type.
  if (vt & VT_ARRAY) return IsArrayElementType(base);
  if (vt & VT_BYREF) return base == VT_RECORD || ValueSize(base) != 0;
  // A bare VT_VARIANT is refused: a variant holds another only by reference or in an array.
  return base == VT_EMPTY || base == VT_NULL || base == VT_RECORD || (base != VT_VARIANT && ValueSize(base) != 0);
}

}  // namespace tav::oleauto
