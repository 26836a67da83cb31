/*
 * Turns a type description from a library into a Shape, which tells the rest of the runtime how to
 * store a value and pass it in a call. ShapeOf classifies the description, going through the
 * library for user-defined types and recursing into array elements; SizeOf and FfiTypeOf then work
 * from the Shape alone. A description that fits no case keeps the default kUnsupported, which has
 * size 0 and no libffi type. The record, iid and pointee pointers are borrowed, so a Shape must
 * not outlive the library and description it came from.
 */
#include "Shape.h"

#include "RecordInfo.h"
#include "TypeInfo.h"
#include "TypeLib.h"

namespace tav::typelib {

namespace {

bool IsScalar(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_DATE: case VT_CY: case VT_BOOL:
    case VT_ERROR: case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}

// A VARIANT as libffi sees it: 24 bytes passed in memory.
ffi_type* VariantFfiType() {
  static ffi_type* elements[] = {&ffi_type_uint64, &ffi_type_uint64, &ffi_type_uint64, nullptr};
  static ffi_type type = {0, 0, FFI_TYPE_STRUCT, elements};
  static std::once_flag once;
  // libffi works out the size and alignment, left at 0 above, and writes them into this shared
  // object, so it must happen once, before a caller gets the pointer.
  std::call_once(once, [] { ffi_get_struct_offsets(FFI_DEFAULT_ABI, &type, nullptr); });
  return &type;
}

}  // namespace

Shape ShapeOf(const TypeLib& lib, const TYPEDESC& desc) {
  Shape s;
  const VARTYPE vt = desc.vt;
  if (IsScalar(vt)) {
    s.kind = ShapeKind::kScalar;
    s.vt = vt;
  } else if (vt == VT_HRESULT) {
    s.kind = ShapeKind::kScalar;
    s.vt = VT_I4;
  } else if (vt == VT_BSTR) {
    s.kind = ShapeKind::kBstr;
    s.vt = VT_BSTR;
  } else if (vt == VT_VARIANT) {
    s.kind = ShapeKind::kVariant;
    s.vt = VT_VARIANT;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    s.kind = ShapeKind::kInterface;
    s.vt = vt;
    s.iid = vt == VT_UNKNOWN ? &IID_IUnknown : &IID_IDispatch;
  } else if (vt == VT_VOID) {
    s.kind = ShapeKind::kVoid;
  } else if (vt == VT_LPSTR || vt == VT_LPWSTR) {
    s.kind = ShapeKind::kPointer;
  } else if (vt == VT_SAFEARRAY) {
    const Shape element = ShapeOf(lib, *desc.lptdesc);
    switch (element.kind) {
      case ShapeKind::kScalar: case ShapeKind::kBstr: case ShapeKind::kVariant: case ShapeKind::kInterface:
      case ShapeKind::kRecord:
        s.kind = ShapeKind::kArray;
        // A VT_I4 element (3) gives 0x2003. An array of arrays or of plain pointers takes the
        // default branch and stays kUnsupported.
        s.vt = static_cast<VARTYPE>(VT_ARRAY | element.vt);
        s.record = element.record;
        break;
      default:
        break;
    }
  } else if (vt == VT_CARRAY) {
    s.kind = ShapeKind::kBlock;
    // Ten VT_I2 elements take 2 * 10 = 20 bytes.
    s.bytes = SizeOf(ShapeOf(lib, desc.lpadesc->tdescElem)) * desc.lpadesc->rgbounds[0].cElements;
  } else if (vt == VT_USERDEFINED) {
    const TypeInfo* info = lib.InfoOfHref(desc.hreftype);
    if (info != nullptr && info->Attr().typekind == TKIND_ENUM) {
      s.kind = ShapeKind::kScalar;
      s.vt = VT_I4;
    } else if (info != nullptr && info->Attr().typekind == TKIND_RECORD) {
      s.kind = ShapeKind::kRecord;
      s.vt = VT_RECORD;
      // The record is looked up in the library that info belongs to, which for a reference with
      // kStdHref need not be lib; the flag bits are stripped to leave a plain type index.
      s.record = info->Lib().RecordOf(desc.hreftype & ~(kStdHref | kVtableViewHref));
    }
  } else if (vt == VT_PTR) {
    const TYPEDESC& inner = *desc.lptdesc;
    const TypeInfo* info = inner.vt == VT_USERDEFINED ? lib.InfoOfHref(inner.hreftype) : nullptr;
    // A pointer to an enum, to a record or to another pointer fails this test and becomes a plain
    // kPointer.
    if (info != nullptr && (info->Attr().typekind == TKIND_INTERFACE || info->Attr().typekind == TKIND_DISPATCH)) {
      s.kind = ShapeKind::kInterface;
      s.vt = info->IsDispatch() ? VT_DISPATCH : VT_UNKNOWN;
      s.iid = &info->Attr().guid;
    } else {
      s.kind = ShapeKind::kPointer;
      s.pointee = &inner;
    }
  }
  return s;
}

ULONG SizeOf(const Shape& shape) {
  switch (shape.kind) {
    case ShapeKind::kScalar:
      switch (shape.vt) {
        case VT_I1: case VT_UI1: return 1;
        case VT_I2: case VT_UI2: case VT_BOOL: return 2;
        case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
        case VT_DECIMAL: return 16;
        // The four-byte scalars: VT_I4, VT_UI4, VT_INT, VT_UINT, VT_R4 and VT_ERROR.
        default: return 4;
      }
    case ShapeKind::kVariant: return sizeof(VARIANT);
    case ShapeKind::kRecord: return shape.record->Size();
    case ShapeKind::kBlock: return shape.bytes;
    case ShapeKind::kVoid: case ShapeKind::kUnsupported: return 0;
    default: return sizeof(void*);
  }
}

ffi_type* FfiTypeOf(const Shape& shape) {
  switch (shape.kind) {
    case ShapeKind::kScalar:
      switch (shape.vt) {
        case VT_I1: return &ffi_type_sint8;
        case VT_UI1: return &ffi_type_uint8;
        // VT_BOOL is signed because VARIANT_TRUE is -1, which has to be sign-extended in a
        // register.
        case VT_I2: case VT_BOOL: return &ffi_type_sint16;
        case VT_UI2: return &ffi_type_uint16;
        case VT_I4: case VT_INT: case VT_ERROR: return &ffi_type_sint32;
        case VT_UI4: case VT_UINT: return &ffi_type_uint32;
        case VT_I8: case VT_CY: return &ffi_type_sint64;
        case VT_UI8: return &ffi_type_uint64;
        case VT_R4: return &ffi_type_float;
        case VT_R8: case VT_DATE: return &ffi_type_double;
        default: return nullptr;  // DECIMAL is not passed by value
      }
    case ShapeKind::kBstr: case ShapeKind::kInterface: case ShapeKind::kArray: case ShapeKind::kPointer:
      return &ffi_type_pointer;
    case ShapeKind::kVariant: return VariantFfiType();
    case ShapeKind::kRecord: return shape.record->FfiType();
    case ShapeKind::kVoid: return &ffi_type_void;
    default: return nullptr;
  }
}

}  // namespace tav::typelib
