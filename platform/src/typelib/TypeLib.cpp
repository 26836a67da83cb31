/*
 * Turns decoded library data into live ITypeLib objects and answers queries on them. Build lays
 * out the type descriptors first, then the constant values, then the type and record objects,
 * which can reach those tables through the library. After Build the tables stay unchanged, so
 * lookups by index, GUID, reference or name read them without a lock. Type and record objects live
 * as long as the library, so a method that hands out an ITypeInfo adds a reference to the library
 * itself. The last release of a library with a cache key goes through the cache.
 */
#include "TypeLib.h"

#include <algorithm>
#include <new>

#include "RecordInfo.h"
#include "Text.h"
#include "TypeInfo.h"
#include "TypeLibCache.h"

namespace tav::typelib {

namespace {

// The stored constant as a VARIANT.
void MakeVariant(const ValueData& v, VARIANT& out) {
  // Leaves VT_EMPTY in place until the value is complete.
  VariantInit(&out);
  switch (v.vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(v.bits); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(v.bits); break;
    case VT_I2: out.iVal = static_cast<SHORT>(v.bits); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(v.bits); break;
    // Any nonzero constant becomes VARIANT_TRUE, which is -1 and not 1.
    case VT_BOOL: out.boolVal = v.bits ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_I4: case VT_INT: case VT_ERROR: out.lVal = static_cast<LONG>(v.bits); break;
    case VT_UI4: case VT_UINT: out.ulVal = static_cast<ULONG>(v.bits); break;
    case VT_I8: case VT_CY: out.llVal = static_cast<LONGLONG>(v.bits); break;
    case VT_UI8: out.ullVal = v.bits; break;
    // All three real types are stored as the bits of a double, so a VT_R4 constant is decoded as a
    // double and then narrowed.
    case VT_R4: case VT_R8: case VT_DATE: {
      double d;
      static_assert(sizeof d == sizeof v.bits);
      __builtin_memcpy(&d, &v.bits, sizeof d);
      if (v.vt == VT_R4) out.fltVal = static_cast<float>(d); else out.dblVal = d;
      break;
    }
    case VT_BSTR:
      out.bstrVal = SysAllocStringLen(v.text.data(), static_cast<UINT>(v.text.size()));
      if (out.bstrVal == nullptr) throw std::bad_alloc();
      break;
    default: break;
  }
  // Set last: if the string allocation throws, the variant is still VT_EMPTY and the destructor
  // can clear it.
  out.vt = v.vt;
}

}  // namespace

HRESULT TypeLib::Create(LibData data, TypeLib** out) {
  *out = nullptr;
  TypeLib* lib = new (std::nothrow) TypeLib(std::move(data));
  if (lib == nullptr) return E_OUTOFMEMORY;
  // Build can stop halfway; the destructor copes with the tables filled so far, and the caller
  // gets a null pointer.
  try {
    lib->Build();
  } catch (const std::bad_alloc&) {
    delete lib;
    return E_OUTOFMEMORY;
  }
  *out = lib;
  return S_OK;
}

TypeLib* TypeLib::Standard() {
  // The static keeps the reference that Create returns, so balanced AddRef and Release calls
  // cannot bring the count to zero.
  static TypeLib* standard = [] {
    TypeLib* lib = nullptr;
    Create(StandardLibData(), &lib);
    return lib;
  }();
  return standard;
}

TypeLib::TypeLib(LibData data) : data_(std::move(data)) {}

TypeLib::~TypeLib() {
  // values_ is null when Build failed before allocating it. Slots not yet filled are VT_EMPTY, for
  // which VariantClear frees nothing.
  for (size_t i = 0; values_ && i < data_.values.size(); ++i) VariantClear(&values_[i].varDefaultValue);
}

void TypeLib::Build() {
  const size_t ndesc = data_.descs.size();
  // The array gets its full size at once because descriptors point at each other inside it;
  // growing it later would leave those pointers dangling.
  descs_ = std::make_unique<TYPEDESC[]>(ndesc == 0 ? 1 : ndesc);
  for (size_t i = 0; i < ndesc; ++i) {
    const DescData& d = data_.descs[i];
    TYPEDESC& t = descs_[i];
    t.vt = d.vt;
    // A pointer or SAFEARRAY may refer to an entry further on, since just its address is taken. A
    // C array copies its element descriptor, so that element has to come earlier in the table. The
    // deque keeps each ARRAYDESC at a fixed address as more are added.
    if (d.vt == VT_PTR || d.vt == VT_SAFEARRAY) t.lptdesc = &descs_[d.ref];
    else if (d.vt == VT_CARRAY) t.lpadesc = &arrays_.emplace_back(ARRAYDESC{descs_[d.ref], 1, {{d.count, 0}}});
    else if (d.vt == VT_USERDEFINED) t.hreftype = d.ref;
    else t.lptdesc = nullptr;
  }
  const size_t nvalues = data_.values.size();
  values_ = std::make_unique<PARAMDESCEX[]>(nvalues == 0 ? 1 : nvalues);
  // Initializes every slot before the first conversion, because MakeVariant may throw and the
  // destructor then clears the whole array.
  for (size_t i = 0; i < nvalues; ++i) VariantInit(&values_[i].varDefaultValue);
  for (size_t i = 0; i < nvalues; ++i) {
    values_[i].cBytes = sizeof(PARAMDESCEX);
    MakeVariant(data_.values[i], values_[i].varDefaultValue);
  }
  const UINT ntypes = static_cast<UINT>(data_.types.size());
  // All three vectors are indexed by type number. Slots stay null in vtableViews_ for types that
  // are not dual and in records_ for types that are not records.
  infos_.resize(ntypes);
  vtableViews_.resize(ntypes);
  records_.resize(ntypes);
  for (UINT i = 0; i < ntypes; ++i) {
    const TypeData& t = data_.types[i];
    const bool dual = t.IsDual();
    infos_[i] = std::make_unique<TypeInfo>(this, i, dual ? TypeInfo::View::kDispatchOfDual : TypeInfo::View::kPlain);
    if (dual) vtableViews_[i] = std::make_unique<TypeInfo>(this, i, TypeInfo::View::kVtableOfDual);
    if (t.kind == TKIND_RECORD) records_[i] = std::make_unique<RecordInfo>(this, i);
  }
  // A second pass, because a description may refer to a type with a higher index, whose object has
  // to exist by then.
  for (UINT i = 0; i < ntypes; ++i) {
    infos_[i]->Build();
    if (vtableViews_[i]) vtableViews_[i]->Build();
  }
  // Records come last, when the type descriptions are complete.
  for (UINT i = 0; i < ntypes; ++i)
    if (records_[i]) records_[i]->Build();
}

// Flag bits in the reference choose the table and the rest is the index: kStdHref | 1 is entry 1
// of the standard library, kVtableViewHref | 1 the vtable view of type 1, and plain 1 the normal
// view of type 1. The pointer returned carries no new reference.
TypeInfo* TypeLib::InfoOfHref(HREFTYPE href) const {
  if (href & kStdHref) {
    // The standard library has no other library to refer to.
    if (this == Standard()) return nullptr;
    const UINT n = href & ~kStdHref;
    TypeLib* standard = Standard();
    return n < standard->infos_.size() ? standard->infos_[n].get() : nullptr;
  }
  if (href & kVtableViewHref) {
    const UINT n = href & ~kVtableViewHref;
    return n < vtableViews_.size() ? vtableViews_[n].get() : nullptr;
  }
  return href < infos_.size() ? infos_[href].get() : nullptr;
}

STDMETHODIMP TypeLib::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeLib) {
    *ppv = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TypeLib::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

STDMETHODIMP_(ULONG) TypeLib::Release() {
  ULONG count = refs_.load(std::memory_order_relaxed);
  // Drops a reference without a lock while others remain: 3 becomes 2 and 2 is returned. A failed
  // exchange reloads count, so the loop tests the current value again and never takes the count
  // from 1 to 0 itself.
  while (count > 1)
    if (refs_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return count - 1;
  if (!cacheKey_.empty()) return TypeLibCache::ReleaseLast(this);
  count = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

STDMETHODIMP_(UINT) TypeLib::GetTypeInfoCount() { return static_cast<UINT>(infos_.size()); }

STDMETHODIMP TypeLib::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) {
  if (ppTInfo == nullptr) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *ppTInfo = infos_[index].get();
  // The type object is counted on the library, so this is the caller's reference to it.
  AddRef();
  return S_OK;
}

STDMETHODIMP TypeLib::GetTypeInfoType(UINT index, TYPEKIND* pTKind) {
  if (pTKind == nullptr) return E_INVALIDARG;
  if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pTKind = infos_[index]->Attr().typekind;
  return S_OK;
}

STDMETHODIMP TypeLib::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) {
  if (ppTinfo == nullptr) return E_INVALIDARG;
  *ppTinfo = nullptr;
  // A null GUID finds nothing, even if a type is stored with one.
  if (guid == GUID_NULL) return TYPE_E_ELEMENTNOTFOUND;
  for (UINT i = 0; i < data_.types.size(); ++i) {
    if (data_.types[i].guid == guid) return GetTypeInfo(i, ppTinfo);
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP TypeLib::GetLibAttr(TLIBATTR** ppTLibAttr) {
  if (ppTLibAttr == nullptr) return E_INVALIDARG;
  // The caller owns this block and gives it back through ReleaseTLibAttr, which frees it with the
  // matching CoTaskMemFree.
  auto* attr = static_cast<TLIBATTR*>(CoTaskMemAlloc(sizeof(TLIBATTR)));
  *ppTLibAttr = attr;
  if (attr == nullptr) return E_OUTOFMEMORY;
  attr->guid = data_.guid;
  attr->lcid = data_.lcid;
  attr->syskind = data_.syskind;
  attr->wMajorVerNum = data_.majorVersion;
  attr->wMinorVerNum = data_.minorVersion;
  attr->wLibFlags = data_.flags;
  return S_OK;
}

STDMETHODIMP TypeLib::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp != nullptr) *ppTComp = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TypeLib::GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                       BSTR* pBstrHelpFile) {
  // Index -1 stands for the library itself. The help file is the library's in either case.
  if (index < -1 || (index >= 0 && static_cast<size_t>(index) >= data_.types.size())) return TYPE_E_ELEMENTNOTFOUND;
  const std::u16string& name = index == -1 ? data_.name : data_.types[index].name;
  const std::u16string& doc = index == -1 ? data_.doc : data_.types[index].doc;
  const DWORD context = index == -1 ? data_.helpContext : data_.types[index].helpContext;
  return StoreDocumentation(name, doc, context, data_.helpFile, pBstrName, pBstrDocString, pdwHelpContext,
                            pBstrHelpFile);
}

namespace {

// Calls found(typeIndex, memid, storedName) for each type or member named `folded`;
// stops when found returns false.
template <class F>
void ForEachName(const TypeLib& lib, const std::u16string& folded, F found) {
  // Goes through the types in order, and within a type takes its own name, then functions, then
  // variables; this fixes which match counts as the first.
  for (UINT i = 0; i < lib.Data().types.size(); ++i) {
    const TypeData& t = lib.Data().types[i];
    if (Folded(t.name) == folded && !found(i, MEMBERID_NIL, t.name)) return;
    for (const FuncData& f : t.funcs)
      if (Folded(f.name) == folded && !found(i, f.memid, f.name)) return;
    for (const VarData& v : t.vars)
      if (Folded(v.name) == folded && !found(i, v.memid, v.name)) return;
  }
}

// Writes no terminator: the one already in the caller's buffer stays, which relies on names that
// fold alike having equal length.
void CopyCase(LPOLESTR buffer, const std::u16string& stored) {
  std::copy(stored.begin(), stored.end(), buffer);
}

}  // namespace

STDMETHODIMP TypeLib::IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) {
  if (szNameBuf == nullptr || pfName == nullptr) return E_INVALIDARG;
  *pfName = FALSE;
  ForEachName(*this, Folded(szNameBuf), [&](UINT, MEMBERID, const std::u16string& stored) {
    CopyCase(szNameBuf, stored);
    *pfName = TRUE;
    // The first match settles both the answer and the spelling copied back.
    return false;
  });
  return S_OK;
}

STDMETHODIMP TypeLib::FindName(LPOLESTR szNameBuf, ULONG, ITypeInfo** ppTInfo, MEMBERID* rgMemId, USHORT* pcFound) {
  if (szNameBuf == nullptr || ppTInfo == nullptr || rgMemId == nullptr || pcFound == nullptr) return E_INVALIDARG;
  // On entry *pcFound is the room in the two arrays, on return the number of matches stored.
  const USHORT wanted = *pcFound;
  USHORT found = 0;
  // The callback stores a match before it checks the limit, so with no room the search must not
  // start.
  if (wanted > 0) {
    ForEachName(*this, Folded(szNameBuf), [&](UINT index, MEMBERID memid, const std::u16string& stored) {
      if (found == 0) CopyCase(szNameBuf, stored);
      ppTInfo[found] = infos_[index].get();
      // Each entry returned carries its own reference, even when several belong to the same type.
      AddRef();
      rgMemId[found] = memid;
      // With room for 2, the first match gives 1 < 2 and goes on, the second gives 2 < 2 and
      // stops.
      return ++found < wanted;
    });
  }
  *pcFound = found;
  return S_OK;
}

STDMETHODIMP_(void) TypeLib::ReleaseTLibAttr(TLIBATTR* pTLibAttr) { CoTaskMemFree(pTLibAttr); }

}  // namespace tav::typelib
