// The binary format: a 128-byte header, then eight tables (type descriptions, values,
// types, functions, parameters, variables, implemented types, strings). Every number is
// little-endian; tables refer to each other by index and to strings by byte offset.
#include "Reader.h"

#include <algorithm>
#include <cstring>

#include "win32/Utf.h"

namespace tav::typelib {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr WORD kFormatMajor = 1;
constexpr ULONG kMaxRecordSize = 1u << 20;

enum Table { kDescs, kValues, kTypes, kFuncs, kParams, kVars, kImpls, kStrings, kTableCount };
// Bytes per entry, in the order of Table. A description, for example, takes 8: a 2-byte type, a
// 2-byte count and a 4-byte reference.
constexpr size_t kEntrySize[kTableCount] = {8, 16, 72, 40, 16, 28, 8, 1};

// Carries no detail: ReadTypeLib turns it into TYPE_E_INVALIDSTATE.
struct Bad {};  // thrown inside the reader on the first malformed field

// Copies instead of casting, since fields may lie at unaligned addresses. The bytes are taken in
// the host's order, so the host must be little-endian, and the caller must have checked that they
// lie inside the data.
template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The types that a constant or default value may have: numbers, dates, currency, booleans, error
// codes and strings.
bool IsValueType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8:
    case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_DATE: case VT_CY:
    case VT_BOOL: case VT_ERROR: case VT_BSTR:
      return true;
    default:
      return false;
  }
}

bool IsDescType(VARTYPE vt) {
  switch (vt) {
    case VT_HRESULT: case VT_VARIANT: case VT_DECIMAL: case VT_VOID: case VT_UNKNOWN:
    case VT_DISPATCH: case VT_LPSTR: case VT_LPWSTR: case VT_PTR: case VT_SAFEARRAY:
    case VT_CARRAY: case VT_USERDEFINED:
      return true;
    default:
      return IsValueType(vt);
  }
}

// Size and alignment of a value of a plain VARTYPE inside a record.
bool PlainLayout(VARTYPE vt, ULONG& size, ULONG& align) {
  // Pointers of every kind take 8 bytes, whatever they point to. Types without a fixed layout of
  // their own, such as VT_VOID, VT_CARRAY and VT_USERDEFINED, return false.
  switch (vt) {
    case VT_I1: case VT_UI1: size = align = 1; return true;
    case VT_I2: case VT_UI2: case VT_BOOL: size = align = 2; return true;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: case VT_HRESULT:
      size = align = 4;
      return true;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: case VT_BSTR: case VT_UNKNOWN:
    case VT_DISPATCH: case VT_LPSTR: case VT_LPWSTR: case VT_PTR: case VT_SAFEARRAY:
      size = align = 8;
      return true;
    case VT_VARIANT: size = 24; align = 8; return true;
    case VT_DECIMAL: size = 16; align = 8; return true;
    default:
      return false;
  }
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The order matters: table bounds come first because Entry and String rely on them, then the
  // tables, and at the end the checks that need all types loaded.
  void Read(LibData& lib) {
    Need(size_ >= kHeaderSize && std::memcmp(data_, kMagic, sizeof kMagic) == 0);
    Need(Get<WORD>(data_ + 8) == kFormatMajor);
    Need(Get<uint32_t>(data_ + 12) == size_);
    for (int t = 0; t < kTableCount; ++t) {
      // Each table has an offset and a count in the header, 8 bytes a pair from byte 60; the
      // eighth pair ends at byte 124, within the 128-byte header.
      offset_[t] = Get<uint32_t>(data_ + 60 + 8 * t);
      count_[t] = Get<uint32_t>(data_ + 64 + 8 * t);
      Need(offset_[t] >= kHeaderSize && offset_[t] <= size_);
      // Multiplied in 64 bits so that a huge count cannot wrap round and pass. Entry can then
      // trust any index below the count.
      Need(static_cast<uint64_t>(count_[t]) * kEntrySize[t] <= size_ - offset_[t]);
    }
    std::memcpy(&lib.guid, data_ + 16, sizeof(GUID));
    lib.majorVersion = Get<WORD>(data_ + 32);
    lib.minorVersion = Get<WORD>(data_ + 34);
    lib.lcid = Get<uint32_t>(data_ + 36);
    const WORD syskind = Get<WORD>(data_ + 40);
    Need(syskind <= SYS_WIN64);
    lib.syskind = static_cast<SYSKIND>(syskind);
    lib.flags = Get<WORD>(data_ + 42);
    lib.name = String(Get<uint32_t>(data_ + 44));
    lib.doc = String(Get<uint32_t>(data_ + 48));
    lib.helpFile = String(Get<uint32_t>(data_ + 52));
    lib.helpContext = Get<uint32_t>(data_ + 56);
    ReadDescs(lib);
    ReadValues(lib);
    ReadTypes(lib);
    CheckInterfaces(lib);
    CheckRecords(lib);
  }

 private:
  static void Need(bool ok) {
    if (!ok) throw Bad{};
  }

  const uint8_t* Entry(Table t, uint32_t index) const {
    Need(index < count_[t]);
    return data_ + offset_[t] + static_cast<size_t>(index) * kEntrySize[t];
  }

  // A reference is a byte offset into the string table, where a 4-byte length precedes the UTF-8
  // bytes. kNone gives an empty string.
  std::u16string String(uint32_t ref) const {
    if (ref == kNone) return {};
    const uint32_t tableSize = count_[kStrings];
    // The table size is tested first so that the subtraction cannot wrap. In a table of 20 bytes,
    // a string at offset 10 may have at most 20 - 4 - 10 = 6 bytes.
    Need(tableSize >= 4 && ref <= tableSize - 4);
    const uint8_t* p = data_ + offset_[kStrings] + ref;
    const uint32_t length = Get<uint32_t>(p);
    Need(length <= tableSize - 4 - ref);
    std::u16string out;
    // Enough in every case, as UTF-8 needs at least one byte for each UTF-16 unit.
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
      const char32_t cp = utf::DecodeUtf8(p + 4, length, i);
      // Malformed UTF-8 is refused, and so is an embedded zero, which would cut the text short
      // wherever it is used as a terminated string.
      Need(cp != utf::kInvalid && cp != 0);
      char16_t units[2];
      out.append(units, utf::EncodeUtf16(cp, units));
    }
    return out;
  }

  void ReadDescs(LibData& lib) {
    lib.descs.resize(count_[kDescs]);
    for (uint32_t i = 0; i < count_[kDescs]; ++i) {
      const uint8_t* e = Entry(kDescs, i);
      DescData& d = lib.descs[i];
      d.vt = Get<VARTYPE>(e);
      d.count = Get<uint16_t>(e + 2);
      d.ref = Get<uint32_t>(e + 4);
      Need(IsDescType(d.vt));
      // A fixed array needs at least one element, and every other type must leave the count at
      // zero.
      Need((d.vt == VT_CARRAY) == (d.count != 0));
      if (d.vt == VT_PTR || d.vt == VT_SAFEARRAY || d.vt == VT_CARRAY) Need(d.ref < i);  // inner first: no cycles
      if (d.vt == VT_SAFEARRAY) Need(lib.descs[d.ref].vt != VT_VOID && lib.descs[d.ref].vt != VT_SAFEARRAY);
      if (d.vt == VT_USERDEFINED) Need(ValidHref(d.ref));
    }
  }

  // Either an index into this library's types or one of the standard types, 0x80000000 to
  // 0x80000003. Since only types.size() is accepted below that, testing the kStdHref bit is enough
  // later to tell the two apart.
  bool ValidHref(uint32_t href) const {
    return href < count_[kTypes] || (href >= kStdHref && href - kStdHref < kStdTypeCount);
  }

  // Checks an index into the descriptions and returns it, so that later code can use it without a
  // test.
  uint32_t Desc(uint32_t index) const {
    Need(index < count_[kDescs]);
    return index;
  }

  void ReadValues(LibData& lib) {
    lib.values.resize(count_[kValues]);
    for (uint32_t i = 0; i < count_[kValues]; ++i) {
      const uint8_t* e = Entry(kValues, i);
      ValueData& v = lib.values[i];
      v.vt = Get<VARTYPE>(e);
      Need(IsValueType(v.vt));
      if (v.vt == VT_BSTR) v.text = String(Get<uint32_t>(e + 4));
      v.bits = Get<uint64_t>(e + 8);
    }
  }

  void ReadTypes(LibData& lib) {
    lib.types.resize(count_[kTypes]);
    for (uint32_t i = 0; i < count_[kTypes]; ++i) {
      const uint8_t* e = Entry(kTypes, i);
      TypeData& t = lib.types[i];
      std::memcpy(&t.guid, e, sizeof(GUID));
      t.name = String(Get<uint32_t>(e + 16));
      Need(!t.name.empty());
      t.doc = String(Get<uint32_t>(e + 20));
      t.helpContext = Get<uint32_t>(e + 24);
      const WORD kind = Get<WORD>(e + 28);
      Need(kind <= TKIND_COCLASS);
      t.kind = static_cast<TYPEKIND>(kind);
      t.flags = Get<WORD>(e + 30);
      const uint32_t firstFunc = Get<uint32_t>(e + 32);
      const WORD cFuncs = Get<WORD>(e + 36);
      const WORD cVars = Get<WORD>(e + 38);
      const uint32_t firstVar = Get<uint32_t>(e + 40);
      const uint32_t firstImpl = Get<uint32_t>(e + 44);
      const WORD cImpls = Get<WORD>(e + 48);
      t.alignment = Get<WORD>(e + 50);
      t.size = Get<uint32_t>(e + 52);
      t.vft = Get<WORD>(e + 56);
      t.majorVersion = Get<WORD>(e + 58);
      t.minorVersion = Get<WORD>(e + 60);
      Need(Get<uint32_t>(e + 64) == kNone);  // no aliases in this version
      t.dllName = String(Get<uint32_t>(e + 68));
      const bool hasFuncs = t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH;
      const bool hasVars = t.kind == TKIND_ENUM || t.kind == TKIND_RECORD || t.kind == TKIND_MODULE ||
                           t.kind == TKIND_DISPATCH;
      Need(hasFuncs || cFuncs == 0);
      Need(hasVars || cVars == 0);
      // An interface or dispinterface has exactly one entry, its base, which is why
      // CheckInterfaces may read impls[0]. A coclass may list any number.
      Need(t.kind == TKIND_COCLASS || (hasFuncs ? cImpls == 1 : cImpls == 0));
      Need(t.vft % 8 == 0);
      for (uint32_t f = 0; f < cFuncs; ++f) t.funcs.push_back(Func(Range(kFuncs, firstFunc, f), t));
      for (uint32_t v = 0; v < cVars; ++v) t.vars.push_back(Var(Range(kVars, firstVar, v), t));
      for (uint32_t m = 0; m < cImpls; ++m) t.impls.push_back(Impl(Range(kImpls, firstImpl, m)));
    }
    // A second pass, because an entry may refer to a type later in the table whose kind was not
    // yet known. Only a coclass may name a dispinterface; otherwise the target must be an
    // interface.
    for (TypeData& t : lib.types) {
      for (const ImplData& impl : t.impls) {
        const TYPEKIND target = impl.href & kStdHref ? TKIND_INTERFACE : lib.types[impl.href].kind;
        Need(target == TKIND_INTERFACE || (t.kind == TKIND_COCLASS && target == TKIND_DISPATCH));
      }
    }
  }

  // Turns the index-th member of a run starting at `first` into a table index. Written as a
  // subtraction so that first + index cannot wrap: with 10 entries and first 8, indexes 0 and 1
  // give 8 and 9, and 2 is refused.
  uint32_t Range(Table table, uint32_t first, uint32_t index) const {
    Need(first <= count_[table] && index < count_[table] - first);
    return first + index;
  }

  // The head that function and variable entries share: member id, name, documentation
  // and help context.
  template <class Member>
  void ReadMemberHead(const uint8_t* e, Member& m) const {
    m.memid = Get<int32_t>(e);
    m.name = String(Get<uint32_t>(e + 4));
    Need(!m.name.empty());
    m.doc = String(Get<uint32_t>(e + 8));
    m.helpContext = Get<uint32_t>(e + 12);
  }

  FuncData Func(uint32_t index, const TypeData& owner) const {
    const uint8_t* e = Entry(kFuncs, index);
    FuncData f;
    ReadMemberHead(e, f);
    const WORD funckind = Get<WORD>(e + 16);
    const WORD invkind = Get<WORD>(e + 18);
    // The function kind follows from the owner: pure virtual in an interface, dispatch in a
    // dispinterface.
    Need(funckind == (owner.kind == TKIND_INTERFACE ? FUNC_PUREVIRTUAL : FUNC_DISPATCH));
    // Exactly one kind of invocation; combined bits are refused.
    Need(invkind == INVOKE_FUNC || invkind == INVOKE_PROPERTYGET || invkind == INVOKE_PROPERTYPUT ||
         invkind == INVOKE_PROPERTYPUTREF);
    f.funckind = static_cast<FUNCKIND>(funckind);
    f.invkind = static_cast<INVOKEKIND>(invkind);
    const WORD callconv = Get<WORD>(e + 20);
    Need(callconv < CC_MAX);
    f.callconv = static_cast<CALLCONV>(callconv);
    const WORD cParams = Get<WORD>(e + 22);
    f.cParamsOpt = Get<int16_t>(e + 24);
    f.oVft = Get<int16_t>(e + 26);
    // The offset must name a whole slot inside the owner's table: with vft 64 the last valid
    // offset is 56. FuncPlan divides this offset by the pointer size to index the vtable.
    if (owner.kind == TKIND_INTERFACE) Need(f.oVft >= 0 && f.oVft % 8 == 0 && f.oVft < owner.vft);
    f.flags = Get<WORD>(e + 28);
    f.ret = Desc(Get<uint32_t>(e + 32));
    const uint32_t firstParam = Get<uint32_t>(e + 36);
    // The count has to fit the signed 16-bit cParams of a FUNCDESC.
    Need(cParams <= 0x7FFF);
    for (uint32_t p = 0; p < cParams; ++p) {
      const uint8_t* pe = Entry(kParams, Range(kParams, firstParam, p));
      ParamData param;
      param.name = String(Get<uint32_t>(pe));
      param.desc = Desc(Get<uint32_t>(pe + 4));
      param.flags = Get<USHORT>(pe + 8);
      Need((param.flags & ~0x3F) == 0);
      param.defaultValue = Get<uint32_t>(pe + 12);
      Need(param.defaultValue == kNone || param.defaultValue < count_[kValues]);
      // The flag and the index must agree, so later code may go by either of them.
      Need(((param.flags & PARAMFLAG_FHASDEFAULT) != 0) == (param.defaultValue != kNone));
      f.params.push_back(std::move(param));
    }
    return f;
  }

  VarData Var(uint32_t index, const TypeData& owner) const {
    const uint8_t* e = Entry(kVars, index);
    VarData v;
    ReadMemberHead(e, v);
    const WORD kind = Get<WORD>(e + 16);
    // ReadTypes allows variables in four kinds of type; the last case here therefore covers enums
    // and modules, whose variables are constants.
    const VARKIND expected = owner.kind == TKIND_RECORD     ? VAR_PERINSTANCE
                             : owner.kind == TKIND_DISPATCH ? VAR_DISPATCH
                                                            : VAR_CONST;
    Need(kind == expected);
    v.kind = expected;
    v.flags = Get<WORD>(e + 18);
    v.desc = Desc(Get<uint32_t>(e + 20));
    v.payload = Get<uint32_t>(e + 24);
    // For a constant the payload is an index and can be checked now. The offset of a record field
    // has to wait for CheckRecords, when the field's type is known.
    if (v.kind == VAR_CONST) Need(v.payload < count_[kValues]);
    return v;
  }

  ImplData Impl(uint32_t index) const {
    const uint8_t* e = Entry(kImpls, index);
    ImplData impl;
    impl.href = Get<uint32_t>(e);
    impl.flags = Get<WORD>(e + 4);
    Need(ValidHref(impl.href));
    return impl;
  }

  // Each interface's base chain ends at a standard type.
  static void CheckInterfaces(const LibData& lib) {
    for (const TypeData& t : lib.types) {
      if (t.kind != TKIND_INTERFACE) continue;
      HREFTYPE href = t.impls[0].href;
      for (size_t steps = 0; !(href & kStdHref); ++steps) {
        // A chain that takes more steps than there are types must have come back to one of them.
        // With A based on B and B on A, steps 0 and 1 pass and step 2 fails.
        Need(steps < lib.types.size());
        href = lib.types[href].impls[0].href;
      }
    }
  }

  // Every field lies inside its record, aligned, and no record holds itself by value.
  static void CheckRecords(const LibData& lib) {
    std::vector<int> state(lib.types.size(), 0);  // 0 new, 1 being checked, 2 done
    for (uint32_t i = 0; i < lib.types.size(); ++i)
      if (lib.types[i].kind == TKIND_RECORD) CheckRecord(lib, i, state);
  }

  static void CheckRecord(const LibData& lib, uint32_t index, std::vector<int>& state) {
    if (state[index] == 2) return;
    // State 1 here means the record was reached again through its own fields, so it contains
    // itself by value.
    Need(state[index] == 0);
    state[index] = 1;
    const TypeData& r = lib.types[index];
    // Comes before the next check, which divides by the alignment and so needs it to be nonzero.
    Need(r.alignment == 1 || r.alignment == 2 || r.alignment == 4 || r.alignment == 8);
    Need(r.size > 0 && r.size <= kMaxRecordSize && r.size % r.alignment == 0);
    ULONG end = 0, widest = 1;
    for (const VarData& v : r.vars) {
      ULONG size = 0, align = 1;
      FieldLayout(lib, lib.descs[v.desc], state, size, align);
      // The offset is compared with the size before it is subtracted from it, so the difference
      // cannot wrap.
      Need(align <= r.alignment && v.payload % align == 0 && v.payload <= r.size && size <= r.size - v.payload);
      end = std::max<ULONG>(end, v.payload + size);
      widest = std::max(widest, align);
    }
    // The size and alignment are those of the laid-out fields, as idlc writes them.
    Need(widest == r.alignment && r.size == (end + widest - 1) / widest * widest);
    state[index] = 2;
  }

  // A fixed array holds plain data only (numbers, enums, records of them): it is copied as bytes.
  static bool IsPlain(const LibData& lib, const DescData& d) {
    if (d.vt == VT_CARRAY) return IsPlain(lib, lib.descs[d.ref]);
    if (d.vt != VT_USERDEFINED) return IsValueType(d.vt) || d.vt == VT_HRESULT;
    // Standard types are interfaces and have no entry in lib.types, so this must come before the
    // lookup.
    if (d.ref & kStdHref) return false;
    const TypeData& t = lib.types[d.ref];
    if (t.kind == TKIND_ENUM) return true;
    if (t.kind != TKIND_RECORD) return false;
    for (const VarData& v : t.vars)
      if (!IsPlain(lib, lib.descs[v.desc])) return false;
    return true;
  }

  // Gives the size and alignment that a field of this type takes inside a record. A pointer counts
  // as 8 bytes and is not followed, so a record may point to its own type without being taken for
  // a cycle.
  static void FieldLayout(const LibData& lib, const DescData& d, std::vector<int>& state, ULONG& size, ULONG& align) {
    if (d.vt == VT_CARRAY) {
      const DescData& element = lib.descs[d.ref];
      FieldLayout(lib, element, state, size, align);  // checks a record element first, cycles included
      Need(IsPlain(lib, element));
      // Computed in 64 bits and limited before it is narrowed. Ten 4-byte integers give size 40,
      // while the alignment stays that of the element, 4.
      const uint64_t total = uint64_t{size} * d.count;
      Need(total <= kMaxRecordSize);
      size = static_cast<ULONG>(total);
      return;
    }
    if (d.vt == VT_USERDEFINED) {
      Need(!(d.ref & kStdHref));
      const TypeData& field = lib.types[d.ref];
      if (field.kind == TKIND_RECORD) {
        // Checks the inner record first, so its size and alignment can be relied on; this is also
        // where a cycle comes to light.
        CheckRecord(lib, d.ref, state);
        size = field.size;
        align = field.alignment;
      } else {
        // The other kinds, interfaces and coclasses among them, cannot be stored by value. An enum
        // takes 4 bytes.
        Need(field.kind == TKIND_ENUM);
        size = align = 4;
      }
    } else {
      Need(PlainLayout(d.vt, size, align));
    }
  }

  // Borrowed from the caller, who must keep the bytes alive until Read returns; the strings and
  // tables are copied out of them.
  const uint8_t* data_;
  size_t size_;
  uint32_t offset_[kTableCount] = {};
  uint32_t count_[kTableCount] = {};
};

}  // namespace

bool HasTypeLibSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

HRESULT ReadTypeLib(const uint8_t* data, size_t size, LibData& out) {
  if (data == nullptr) return TYPE_E_INVALIDSTATE;
  try {
    // Filled separately and moved at the end, so `out` is unchanged when reading fails.
    LibData lib;
    Reader(data, size).Read(lib);
    out = std::move(lib);
    return S_OK;
  } catch (const Bad&) {
    return TYPE_E_INVALIDSTATE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace tav::typelib
