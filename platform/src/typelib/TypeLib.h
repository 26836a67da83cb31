// ITypeLib over decoded type-library data. A library owns every type description and
// record description made from it; they share its reference count, so any of them keeps
// the whole library alive.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "LibData.h"

namespace tav::typelib {

class RecordInfo;
class TypeInfo;

class TypeLib final : public ITypeLib {
 public:
  // A new library with one reference; E_OUTOFMEMORY when it cannot be built.
  static HRESULT Create(LibData data, TypeLib** out);
  // The standard library (IUnknown, IDispatch) that every library refers to; never freed.
  static TypeLib* Standard();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // ITypeLib
  STDMETHODIMP_(UINT) GetTypeInfoCount() override;
  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* pTKind) override;
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override;
  STDMETHODIMP GetLibAttr(TLIBATTR** ppTLibAttr) override;
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override;
  STDMETHODIMP GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override;
  STDMETHODIMP IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) override;
  STDMETHODIMP FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                        USHORT* pcFound) override;
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* pTLibAttr) override;

  // Shared with the library's type and record descriptions.
  const LibData& Data() const { return data_; }
  TypeInfo* Info(UINT index) const { return infos_[index].get(); }
  // The description a reference names (null when it names nothing).
  TypeInfo* InfoOfHref(HREFTYPE href) const;
  RecordInfo* RecordOf(UINT index) const { return records_[index].get(); }
  const TYPEDESC& Desc(uint32_t index) const { return descs_[index]; }
  PARAMDESCEX* Value(uint32_t index) const { return &values_[index]; }

  // The key under which the cache of loaded files keeps the library; its last release
  // then goes through the cache, so that a lookup cannot revive a library being freed.
  const std::string& CacheKey() const { return cacheKey_; }
  void SetCacheKey(std::string key) { cacheKey_ = std::move(key); }
  std::atomic<ULONG>& RefCount() { return refs_; }

 private:
  friend class TypeLibCache;
  explicit TypeLib(LibData data);
  ~TypeLib();
  void Build();

  std::atomic<ULONG> refs_{1};
  std::string cacheKey_;
  LibData data_;
  std::unique_ptr<TYPEDESC[]> descs_;
  std::deque<ARRAYDESC> arrays_;  // the VT_CARRAY descriptions point in here
  std::unique_ptr<PARAMDESCEX[]> values_;
  std::vector<std::unique_ptr<TypeInfo>> infos_;        // the view each index shows
  std::vector<std::unique_ptr<TypeInfo>> vtableViews_;  // the vtable view of each dual interface
  std::vector<std::unique_ptr<RecordInfo>> records_;    // one per record
};

}  // namespace tav::typelib
