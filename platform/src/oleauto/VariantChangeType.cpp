// VariantChangeType: the automation conversion rules among the scalar types, strings,
// booleans, errors and object references.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "NumberText.h"
#include "tav/oleauto.h"
#include "VariantInternal.h"
#include "VarTypeInfo.h"

namespace tav::oleauto {

namespace {

// VT_BOOL and VT_ERROR are left out on purpose, because Convert gives each of them rules of its
// own.
bool IsIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsUnsignedType(VARTYPE vt) {
  return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UI8 || vt == VT_UINT;
}

bool IsNumericType(VARTYPE vt) { return IsIntegerType(vt) || vt == VT_R4 || vt == VT_R8; }

// Convert refuses these as targets, except when the source already has the same type and is simply
// copied.
bool IsPointerType(VARTYPE vt) { return vt == VT_PTR || vt == VT_INT_PTR || vt == VT_UINT_PTR; }

// What converts to VT_NULL: numbers, booleans, VT_EMPTY and interfaces.
bool ConvertsToNull(VARTYPE vt) {
  return IsNumericType(vt) || vt == VT_BOOL || vt == VT_EMPTY || vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

// A signed lower and an unsigned upper bound let one struct hold both INT64_MIN and UINT64_MAX.
struct Range {
  int64_t min;
  uint64_t max;
};

// A type without a case gets the VT_UI8 range, so a new integer type needs its own line here.
Range RangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1: return {INT8_MIN, INT8_MAX};
    case VT_UI1: return {0, UINT8_MAX};
    case VT_I2: return {INT16_MIN, INT16_MAX};
    case VT_UI2: return {0, UINT16_MAX};
    case VT_I4: case VT_INT: case VT_ERROR: return {INT32_MIN, INT32_MAX};
    case VT_UI4: case VT_UINT: return {0, UINT32_MAX};
    case VT_I8: return {INT64_MIN, INT64_MAX};
    default: return {0, UINT64_MAX};  // VT_UI8
  }
}

// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double d) {
  // floor rounds towards minus infinity, so rest is never negative and one test serves both signs.
  // 2.5 stays at 2 and 3.5 goes to 4; -2.5 has floor -3 and rest 0.5, and as -3 is odd it becomes
  // -2.
  double floor = std::floor(d);
  const double rest = d - floor;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(floor, 2.0) != 0)) floor += 1;
  return floor;
}

// The number as a two's-complement 64-bit pattern, if it fits the integer type vt.
HRESULT FitInteger(const Number& n, VARTYPE vt, uint64_t& bits) {
  const Range r = RangeOf(vt);
  switch (n.kind) {
    case Number::kSigned:
      // Negative values are compared as signed with min, the others as unsigned with max. Casting
      // first would turn -1 into a huge number and break the test for signed targets.
      if (n.i < 0 ? n.i < r.min : static_cast<uint64_t>(n.i) > r.max) return DISP_E_OVERFLOW;
      bits = static_cast<uint64_t>(n.i);
      return S_OK;
    case Number::kUnsigned:
      // No lower bound is needed, since no range starts above zero.
      if (n.u > r.max) return DISP_E_OVERFLOW;
      bits = n.u;
      return S_OK;
    case Number::kReal: {
      // Rounding comes before the range test: for VT_UI1, 255.4 becomes 255 and fits, while 255.5
      // becomes 256 and overflows. The test is written as a negation so that NaN, which fails
      // every comparison, is reported as overflow too.
      const double d = RoundHalfEven(n.d);
      // (double)max rounds up to 2^k for the 64-bit types, which is then exactly max + 1.
      if (!(d >= static_cast<double>(r.min) && d < static_cast<double>(r.max) + 1.0)) return DISP_E_OVERFLOW;
      // Converting a negative double straight to an unsigned type is undefined, so it goes through
      // int64_t. Values from 2^63 up do not fit int64_t and must take the direct cast.
      bits = d < 0 ? static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d);
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

// Integers beyond 2^53 may lose their lowest digits here, as a double has 53 bits of precision.
double AsDouble(const Number& n) {
  switch (n.kind) {
    case Number::kSigned: return static_cast<double>(n.i);
    case Number::kUnsigned: return static_cast<double>(n.u);
    default: return n.d;
  }
}

// NaN compares unequal to zero and so counts as true.
bool IsNonZero(const Number& n) {
  return n.kind == Number::kSigned ? n.i != 0 : (n.kind == Number::kUnsigned ? n.u != 0 : n.d != 0);
}

// Stores a number into out as the numeric, boolean or error type vt.
HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT& out) {
  // The type is set last, so a failed conversion leaves out as VT_EMPTY with nothing to free.
  VariantInit(&out);
  if (vt == VT_BOOL) {
    out.boolVal = IsNonZero(n) ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (vt == VT_R8) {
    out.dblVal = AsDouble(n);
  } else if (vt == VT_R4) {
    const double d = AsDouble(n);
    // Only finite values can overflow; infinities and NaN pass on to the float as they are.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
    out.fltVal = static_cast<float>(d);
  } else {
    uint64_t bits;
    HRESULT hr = FitInteger(n, vt, bits);
    if (FAILED(hr)) return hr;
    // Little-endian: the low bytes of the pattern are the value of the narrower type.
    out.ullVal = 0;
    // For -2 as VT_I2 the pattern is FF..FE and the size 2, so the bytes FE FF are stored and the
    // rest of the field stays zero.
    const ULONG size = ValueSize(vt);
    for (ULONG i = 0; i < size; ++i) reinterpret_cast<BYTE*>(&out.llVal)[i] = static_cast<BYTE>(bits >> (8 * i));
  }
  out.vt = vt;
  return S_OK;
}

// A numeric, boolean or empty source as a number.
Number NumberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return {Number::kSigned, v.cVal, 0, 0};
    case VT_UI1: return {Number::kSigned, v.bVal, 0, 0};
    case VT_I2: return {Number::kSigned, v.iVal, 0, 0};
    case VT_UI2: return {Number::kSigned, v.uiVal, 0, 0};
    case VT_I4: return {Number::kSigned, v.lVal, 0, 0};
    case VT_INT: return {Number::kSigned, v.intVal, 0, 0};
    case VT_UI4: return {Number::kSigned, v.ulVal, 0, 0};
    case VT_UINT: return {Number::kSigned, v.uintVal, 0, 0};
    case VT_I8: return {Number::kSigned, v.llVal, 0, 0};
    // This is the one source type that can exceed int64_t. Smaller values are given as kSigned, so
    // code that reads n.i has to deal with kUnsigned only above INT64_MAX.
    case VT_UI8:
      return v.ullVal > static_cast<uint64_t>(INT64_MAX) ? Number{Number::kUnsigned, 0, v.ullVal, 0}
                                                         : Number{Number::kSigned, static_cast<int64_t>(v.ullVal), 0, 0};
    case VT_R4: return {Number::kReal, 0, 0, v.fltVal};
    case VT_R8: return {Number::kReal, 0, 0, v.dblVal};
    case VT_BOOL: return {Number::kSigned, v.boolVal, 0, 0};  // its value, even other than 0 and -1
    default: return {};  // VT_EMPTY
  }
}

// A boolean becomes an unsigned number as its bit pattern says: VARIANT_TRUE is all ones.
HRESULT BoolToUnsigned(VARIANT_BOOL b, VARTYPE vt, VARIANT& out) {
  // The sign extension gives 64 one bits for VARIANT_TRUE, and the mask cuts them to the target's
  // width: 255 for VT_UI1, 65535 for VT_UI2. Without the mask FitInteger would report overflow for
  // the narrower types.
  const Number n{Number::kUnsigned, 0, static_cast<uint64_t>(int64_t{b}) & RangeOf(vt).max, 0};
  return StoreNumber(n, vt, out);
}

// Integers of one size convert to the other signedness by their bits.
HRESULT ReinterpretInteger(const VARIANT& src, VARTYPE vt, VARIANT& out) {
  // There is no range check: VT_I4 -1 becomes VT_UI4 4294967295. The caller must have made sure
  // that both types have the same size.
  VariantInit(&out);
  std::memcpy(&out.llVal, &src.llVal, ValueSize(vt));
  out.vt = vt;
  return S_OK;
}

// A byte array and a string convert into each other by their bytes.
HRESULT BytesToString(SAFEARRAY* bytes, VARIANT& out) {
  if (bytes == nullptr) return DISP_E_TYPEMISMATCH;
  uint64_t count = 1;
  // All dimensions are multiplied, so a 2 by 3 array gives 6 bytes, and an empty dimension gives
  // an empty string.
  for (UINT d = 1; d <= SafeArrayGetDim(bytes); ++d) count *= bytes->rgsabound[d - 1].cElements;
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(bytes, &data);
  if (FAILED(hr)) return hr;
  // The limit keeps count within UINT before the cast. The null result is tested only after the
  // array has been released, so that the failure path does not leave it locked.
  BSTR text = count > 0xFFFFFFF0u ? nullptr : SysAllocStringByteLen(static_cast<LPCSTR>(data), static_cast<UINT>(count));
  SafeArrayUnaccessData(bytes);
  if (text == nullptr) return E_OUTOFMEMORY;
  VariantInit(&out);
  out.vt = VT_BSTR;
  out.bstrVal = text;
  return S_OK;
}

HRESULT StringToBytes(BSTR text, VARIANT& out) {
  // The length is in bytes and leaves out the terminator: "AB" gives the four elements 41 00 42
  // 00.
  const UINT size = SysStringByteLen(text);
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, size);
  if (bytes == nullptr) return E_OUTOFMEMORY;
  if (size != 0) std::memcpy(bytes->pvData, text, size);
  VariantInit(&out);
  out.vt = kByteArray;
  out.parray = bytes;
  return S_OK;
}

HRESULT ToString(const VARIANT& v, USHORT flags, VARIANT& out) {
  BSTR text = nullptr;
  switch (v.vt) {
    case VT_EMPTY: text = SysAllocStringLen(nullptr, 0); break;
    case VT_BOOL:
      // Either flag gives the same English words. Without them the boolean is written as its
      // number, -1 for VARIANT_TRUE.
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        text = SysAllocString(v.boolVal ? u"True" : u"False");
      else
        text = FormatSigned(v.boolVal);
      break;
    case VT_R4: text = FormatReal(v.fltVal, 7); break;
    case VT_R8: text = FormatReal(v.dblVal, 15); break;
    // VT_UI8 needs its own case because NumberOf puts values above INT64_MAX in u, and the default
    // branch reads only i.
    case VT_UI8: text = FormatUnsigned(v.ullVal); break;
    default:
      // Errors and VT_UNKNOWN end here, as they have no text form.
      if (!IsIntegerType(v.vt)) return DISP_E_TYPEMISMATCH;
      text = FormatSigned(NumberOf(v).i);
      break;
  }
  if (text == nullptr) return E_OUTOFMEMORY;
  VariantInit(&out);
  out.vt = VT_BSTR;
  out.bstrVal = text;
  return S_OK;
}

HRESULT FromString(BSTR s, VARTYPE vt, VARIANT& out) {
  const UINT length = SysStringLen(s);
  // Words are tried only for a boolean target. Text that is not such a word is still read as a
  // number, and any non-zero number becomes VARIANT_TRUE.
  if (vt == VT_BOOL) {
    bool word;
    if (ParseBoolWord(s, length, word)) return StoreNumber(Number{Number::kSigned, word, 0, 0}, vt, out);
  }
  Number n;
  HRESULT hr = ParseNumber(s, length, n);
  return FAILED(hr) ? hr : StoreNumber(n, vt, out);
}

// QueryInterface adds a reference, which out then owns. The type is set only after the query has
// succeeded, so a failure leaves nothing to release.
HRESULT QueryInto(IUnknown* unk, REFIID iid, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  if (unk != nullptr) {
    HRESULT hr = unk->QueryInterface(iid, reinterpret_cast<void**>(&out.punkVal));
    if (FAILED(hr)) return hr;
  }
  out.vt = vt;
  return S_OK;
}

HRESULT Convert(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out);

// Reads the object's default value and converts that, without reading a value of a value.
HRESULT FromDefaultValue(IDispatch* disp, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out) {
  if (disp == nullptr || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // The view borrows from value, so value is cleared only after Convert has built its own result
  // in out.
  VARIANT view;
  hr = Dereference(value, view);
  // The added flag limits the recursion to one level: if the default value is itself a
  // VT_DISPATCH, the nested call stops with DISP_E_TYPEMISMATCH.
  if (SUCCEEDED(hr)) hr = Convert(view, lcid, flags | VARIANT_NOVALUEPROP, vt, out);
  VariantClear(&value);
  return hr;
}

// Converts the non-reference src into the new owned value out.
HRESULT Convert(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out) {
  // The order of the tests below matters, since each one relies on the cases that earlier ones
  // have already taken out.
  const VARTYPE from = src.vt;
  if (from == vt) return CopyValue(src, out);
  if (IsPointerType(vt)) return DISP_E_BADVARTYPE;
  // The two byte array pairs must come before the general refusal of arrays and references that
  // follows them.
  if (from == kByteArray && vt == VT_BSTR) return BytesToString(src.parray, out);
  if (from == VT_BSTR && vt == kByteArray) return StringToBytes(src.bstrVal, out);
  if ((vt | from) & (VT_ARRAY | VT_BYREF)) return DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL) {
    if (!ConvertsToNull(from)) return DISP_E_TYPEMISMATCH;
    VariantInit(&out);
    out.vt = VT_NULL;
    return S_OK;
  }
  // Null to null was copied at the top, so a null source has no conversion left. Likewise VT_ERROR
  // is reached only from VT_ERROR.
  if (from == VT_NULL || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (vt == VT_EMPTY) {
    if (from == VT_ERROR) return DISP_E_TYPEMISMATCH;
    VariantInit(&out);
    return S_OK;
  }
  // Interface targets are settled before the default value is read, so asking for VT_UNKNOWN gives
  // the object itself and not its value.
  if (vt == VT_DISPATCH) return from == VT_UNKNOWN ? QueryInto(src.punkVal, IID_IDispatch, vt, out) : DISP_E_TYPEMISMATCH;
  if (vt == VT_UNKNOWN) return from == VT_DISPATCH ? QueryInto(src.pdispVal, IID_IUnknown, vt, out) : DISP_E_TYPEMISMATCH;
  if (from == VT_DISPATCH) return FromDefaultValue(src.pdispVal, lcid, flags, vt, out);
  if (vt == VT_BSTR) return ToString(src, flags, out);
  // From here on the target is a number or a boolean.
  if (!IsNumericType(vt) && vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
  if (from == VT_BSTR) return FromString(src.bstrVal, vt, out);
  // This must precede the checked path below. VT_I4 -1 to VT_UI4 keeps its bits, but VT_I2 -1 to
  // VT_UI4 differs in size, goes to StoreNumber and overflows.
  if (IsIntegerType(from) && IsIntegerType(vt) && ValueSize(from) == ValueSize(vt)) return ReinterpretInteger(src, vt, out);
  // Through NumberOf, VARIANT_TRUE would be -1 and overflow in every unsigned type.
  if (from == VT_BOOL && IsUnsignedType(vt)) return BoolToUnsigned(src.boolVal, vt, out);
  if (from == VT_EMPTY || from == VT_BOOL || IsNumericType(from)) return StoreNumber(NumberOf(src), vt, out);
  return DISP_E_TYPEMISMATCH;
}

}  // namespace

}  // namespace tav::oleauto

// The new value is built in a local variable and handed to Assign at the end. That allows source
// and destination to be the same variant and keeps the destination unchanged when the conversion
// fails.
STDAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt) {
  using namespace tav::oleauto;
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  if (!IsVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  // Arrays of pointer-sized integers convert to nothing.
  const VARTYPE element = pvarSrc->vt & VT_TYPEMASK;
  if ((pvarSrc->vt & VT_ARRAY) && (element == VT_INT_PTR || element == VT_UINT_PTR)) return DISP_E_BADVARTYPE;
  // Tested before IsVariantType so that this target gives a type mismatch whatever that function
  // says of it.
  if (vt == VT_VARIANT) return DISP_E_TYPEMISMATCH;
  if (!IsVariantType(vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvarSrc && pvarSrc->vt == vt) return S_OK;
  VARIANT result;
  HRESULT hr;
  // Compared with the VT_BYREF bit still in place: a reference asked for as the same reference
  // type is copied as a pointer, not followed.
  if (pvarSrc->vt == vt) {
    hr = CopyValue(*pvarSrc, result);
  } else if ((pvarSrc->vt & VT_BYREF) && pvarSrc->byref == nullptr) {
    // Dereference would answer E_INVALIDARG for a null reference, but a conversion has to report a
    // type mismatch.
    hr = DISP_E_TYPEMISMATCH;
  } else {
    VARIANT view;
    hr = Dereference(*pvarSrc, view);
    if (SUCCEEDED(hr)) hr = Convert(view, lcid, wFlags, vt, result);
  }
  return FAILED(hr) ? hr : Assign(pvargDest, result);
}

// The locale matters only when an object's default value is read, as it is passed on to Invoke and
// used nowhere else.
STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

// Follows the same order as FromString for a boolean, words first and then numbers. The locale and
// flags are ignored, and the output is written only on success.
STDAPI VarBoolFromStr(const OLECHAR* strIn, LCID /*lcid*/, ULONG /*dwFlags*/, VARIANT_BOOL* pboolOut) {
  using namespace tav::oleauto;
  if (strIn == nullptr || pboolOut == nullptr) return E_INVALIDARG;
  // The input need not be a BSTR, so its length is counted up to the first NUL and not read from a
  // prefix.
  UINT length = 0;
  while (strIn[length] != 0) ++length;
  bool word = false;
  if (ParseBoolWord(strIn, length, word)) {
    *pboolOut = word ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  Number n;
  HRESULT hr = ParseNumber(strIn, length, n);
  VARIANT out;
  if (SUCCEEDED(hr)) hr = StoreNumber(n, VT_BOOL, out);
  if (SUCCEEDED(hr)) *pboolOut = out.boolVal;
  return hr;
}
