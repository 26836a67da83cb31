// The decoded contents of a type library: what the binary format holds, checked and in
// native form. Immutable once read; TypeLib builds the API descriptions from it.
#pragma once

#include <string>
#include <vector>

#include "tav/typeinfo.h"

namespace tav::typelib {

inline constexpr uint32_t kNone = 0xFFFFFFFFu;
// References to the standard types: kStdHref + the type's index in the standard library.
inline constexpr HREFTYPE kStdHref = 0x80000000u;
// The types of the standard library: IUnknown, IDispatch, ISequentialStream, IStream.
inline constexpr HREFTYPE kStdTypeCount = 4;
// The interface (vtable) view of the dual interface at an index.
inline constexpr HREFTYPE kVtableViewHref = 0x40000000u;

struct DescData {
  VARTYPE vt;
  uint16_t count = 0;  // VT_CARRAY: its elements
  uint32_t ref;  // VT_PTR, VT_SAFEARRAY, VT_CARRAY: an earlier description; VT_USERDEFINED: a reference
};

struct ValueData {
  VARTYPE vt;
  std::u16string text;  // VT_BSTR
  uint64_t bits;        // integers (sign-extended) and IEEE doubles
};

struct ParamData {
  std::u16string name;
  uint32_t desc;
  USHORT flags;
  uint32_t defaultValue;  // index into values, or kNone
};

struct FuncData {
  MEMBERID memid;
  std::u16string name;
  std::u16string doc;
  DWORD helpContext;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParamsOpt;
  SHORT oVft;
  WORD flags;
  uint32_t ret;
  std::vector<ParamData> params;
};

struct VarData {
  MEMBERID memid;
  std::u16string name;
  std::u16string doc;
  DWORD helpContext;
  VARKIND kind;
  WORD flags;
  uint32_t desc;
  uint32_t payload;  // VAR_PERINSTANCE: offset; VAR_CONST: index into values
};

struct ImplData {
  HREFTYPE href;
  INT flags;
};

struct TypeData {
  GUID guid;
  std::u16string name;
  std::u16string doc;
  std::u16string dllName;
  DWORD helpContext;
  TYPEKIND kind;
  WORD flags;
  WORD alignment;
  ULONG size;
  WORD vft;
  WORD majorVersion;
  WORD minorVersion;
  std::vector<FuncData> funcs;
  std::vector<VarData> vars;
  std::vector<ImplData> impls;

  bool IsDual() const { return kind == TKIND_INTERFACE && (flags & TYPEFLAG_FDUAL) != 0; }
};

struct LibData {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD majorVersion;
  WORD minorVersion;
  WORD flags;
  std::u16string name;
  std::u16string doc;
  std::u16string helpFile;
  DWORD helpContext;
  std::vector<DescData> descs;
  std::vector<ValueData> values;
  std::vector<TypeData> types;
};

// The standard types every library refers to: IUnknown (0) and IDispatch (1).
LibData StandardLibData();

}  // namespace tav::typelib
