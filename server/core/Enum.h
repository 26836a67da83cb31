// CEnum: the IEnumVARIANT that every collection's _NewEnum returns. It owns a copy of the
// items taken when _NewEnum was called, so the enumeration is a snapshot that neither changes
// with the collection nor holds it; object items are children made for the enumeration,
// kept alive until the enumerator goes. Its count is interlocked; its position is not
// guarded (one thread at a time). A clone reads the source's items and holds the source.
#pragma once

#include <utility>
#include <vector>

#include "atl/atl.h"

class CEnum : public ATL::CComEnumOnSTL<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, ATL::_Copy<VARIANT>,
                                        std::vector<ATL::CComVariant>, ATL::CComMultiThreadModelNoCS> {
 public:
  using Items = std::vector<ATL::CComVariant>;

  BEGIN_COM_MAP(CEnum)
  COM_INTERFACE_ENTRY_IID(IID_IEnumVARIANT, IEnumVARIANT)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pMarshaler)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()
  DECLARE_PROTECT_FINAL_CONSTRUCT()

  HRESULT FinalConstruct();
  void FinalRelease();

  // The _NewEnum of a collection: creates the enumerator, lets build fill a vector with the
  // items in the collection's order (children as VT_DISPATCH, one reference each), and makes
  // that vector the enumerator's own items. *ppEnum receives the enumerator only when both
  // succeed; otherwise it is null and build's or the creation's failure is returned.
  template <class Build>
  static HRESULT NewEnum(IUnknown** ppEnum, Build&& build) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    ATL::CComObject<CEnum>* enumerator = nullptr;
    HRESULT hr = ATL::CComObject<CEnum>::CreateInstance(&enumerator);
    if (FAILED(hr)) return hr;
    enumerator->AddRef();
    Items items;
    hr = build(items);
    if (FAILED(hr)) {
      enumerator->Release();
      return hr;
    }
    enumerator->Fill(std::move(items));
    *ppEnum = enumerator->GetUnknown();
    return S_OK;
  }

  // Makes items the enumerator's own and starts the enumeration at the first of them.
  void Fill(Items&& items);

 private:
  Items m_items;
  IUnknown* m_pMarshaler = nullptr;
};
