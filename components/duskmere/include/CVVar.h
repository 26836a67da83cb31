// The data container's typed value (ICVVar): one value of a given type code, read and written
// by typed getters and setters. Hub parameters and the named values of hub events are held
// as such values. Its vectors (ICVVector) and maps (ICVC_Map, ICVIter) are in CVMap.h.
#pragma once

#include "DMPtr.h"

namespace DM {

struct ICVVector;

// Type codes answered by ICVVar::GetType.
enum CVVarType : LONG {
  CVT_EMPTY = -1,  // a value that was never set
  CVT_LONG = 0,
  CVT_BOOL = 1,
  CVT_STRINGA = 2,  // narrow text in the ANSI code page (UTF-8)
  CVT_STRING = 3,   // wide (UTF-16) text
  CVT_DOUBLE = 4,
  CVT_OBJECT = 6,
  CVT_HANDLE = 7,   // a window or other handle, kept as the hub's parameters need it
  CVT_BYTES = 8,    // a block of bytes
  CVT_GUID = 9,
  CVT_VECTOR = 11,
};

// A getter whose type does not match the value's answers DISP_E_TYPEMISMATCH, except that
// the numeric kinds (integer, boolean, double) read as one another. Texts are owned by the
// value and stay valid until it is changed or released.
struct ICVVar : IUnknown {
  STDMETHOD(GetType)(LONG* type) = 0;                          // 3
  STDMETHOD(GetAsLong)(LONG* value) = 0;                       // 4
  STDMETHOD(GetAsBool)(bool* value) = 0;                       // 5
  STDMETHOD(GetAsStringA)(const char** value) = 0;             // 6
  STDMETHOD(GetAsString)(const OLECHAR** value) = 0;           // 7
  STDMETHOD(GetAsDouble)(double* value) = 0;                   // 8
  STDMETHOD(GetAsObject)(IUnknown** value) = 0;                // 9: one added reference
  STDMETHOD(SetAsLong)(LONG value) = 0;                        // 10
  STDMETHOD(SetAsBool)(bool value) = 0;                        // 11
  STDMETHOD(SetAsStringA)(const char* value) = 0;              // 12: null sets empty text
  STDMETHOD(SetAsString)(const OLECHAR* value) = 0;            // 13: null sets empty text
  STDMETHOD(GetAsVector)(IP<ICVVector>* value) = 0;            // 14
  STDMETHOD(SetAsDouble)(double value) = 0;                    // 15
  STDMETHOD(SetAsObject)(IUnknown* value) = 0;                 // 16: held counted
  STDMETHOD(GetAsHandle)(void** value) = 0;                    // 17
  STDMETHOD(SetAsHandle)(void* value) = 0;                     // 18
  // A copy of size bytes (null data with size 0 sets an empty block).
  STDMETHOD(SetAsBytes)(const BYTE* data, ULONG size) = 0;     // 19
  STDMETHOD(GetAsBytes)(const BYTE** data, ULONG* size) = 0;   // 20: owned by the value
  // Holds the vector itself (flags unused). GetAsVector answers it, and so does GetAsObject.
  STDMETHOD(SetAsVector)(IP<ICVVector> vector, LONG flags) = 0;  // 21
  STDMETHOD(SetAsGUID)(REFGUID value) = 0;                     // 22
  STDMETHOD(GetAsGUID)(const GUID** value) = 0;                // 23: owned by the value
  // A flag byte kept beside the value (0x80: a forced parameter); survives changes of value.
  STDMETHOD(SetFlags)(LONG set, LONG clear) = 0;               // 24
  STDMETHOD(GetFlags)(LONG* flags) = 0;                        // 25

  // The pages side names the byte block "binary".
  HRESULT SetAsBinary(const void* data, ULONG size) { return SetAsBytes(static_cast<const BYTE*>(data), size); }
  HRESULT GetAsBinary(const BYTE** data, ULONG* size) { return GetAsBytes(data, size); }
};

}  // namespace DM

TAV_INTERFACE_ID(DM::ICVVar, "5B0E3C11-8A5F-4C7E-9D0B-2E61A4C7F301");

namespace DM {
inline constexpr IID IID_CVVar = IidOf<ICVVar>();
inline constexpr CLSID CLSID_Corvane = tav::MakeGuid("5B0E3C10-8A5F-4C7E-9D0B-2E61A4C7F301");
}  // namespace DM
