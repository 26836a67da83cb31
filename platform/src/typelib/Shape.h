// How a type-library type is handled at run time: the VARIANT type a value of it has, how
// it is copied, freed and passed to a vtable function.
#pragma once

#include <ffi.h>

#include "tav/typeinfo.h"

namespace tav::typelib {

class RecordInfo;
class TypeLib;

enum class ShapeKind {
  kScalar,       // a number, date, currency, boolean or error code (vt says which)
  kBstr,
  kVariant,
  kInterface,    // an interface pointer (iid; vt is VT_UNKNOWN or VT_DISPATCH)
  kArray,        // a SAFEARRAY* (vt is VT_ARRAY | the element type)
  kRecord,       // a record held by value (record)
  kPointer,      // any other pointer: copied as is, never followed
  kBlock,        // a fixed array of plain data inside a record (bytes): copied as bytes
  kVoid,
  kUnsupported,
};

struct Shape {
  ShapeKind kind = ShapeKind::kUnsupported;
  VARTYPE vt = VT_EMPTY;
  const IID* iid = nullptr;
  RecordInfo* record = nullptr;
  const TYPEDESC* pointee = nullptr;  // kPointer from VT_PTR: the pointed-to type
  ULONG bytes = 0;  // kBlock: its size
};

// The shape of a type description of `lib` (references resolved through the library).
Shape ShapeOf(const TypeLib& lib, const TYPEDESC& desc);

// Size in bytes of a value of the shape inside a record.
ULONG SizeOf(const Shape& shape);

// The libffi type of a value of the shape passed by value (null when it cannot be).
ffi_type* FfiTypeOf(const Shape& shape);

}  // namespace tav::typelib
