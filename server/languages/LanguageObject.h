// CLanguageObject<I, piid, pclsid, Owner>: what every object of the language folder shares.
// It is the dual interface I over the type library, with the error information of class
// *pclsid, a tear-off child of Owner (the object that makes it) and the free-threaded
// marshaler aggregated for IMarshal. A class with no other interfaces uses the map given
// here; a class with more lists its own map, its dual interface first, with the same entries.
// A class that does more in FinalConstruct or FinalRelease calls these from its own.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "Tavrelix.h"
#include "atl/atl.h"

template <class I, const IID* piid, const CLSID* pclsid, class Owner>
class CLanguageObject : public ATL::IDispatchImpl<I, piid, &LIBID_Tavrelix, 9, 0>,
                        public CErrorInfoImpl<pclsid, piid>,
                        public ATL::CComTearOffObjectBase<Owner, ATL::CComMultiThreadModel> {
 public:
  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CLanguageObject)
  COM_INTERFACE_ENTRY(I)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM); }
  void FinalRelease() {
    if (m_pFTM) m_pFTM->Release();
    m_pFTM = nullptr;
  }

 protected:
  // FinalConstruct, then the owner's settings collection in session (the engine's refusal
  // before Init is the result, and the object is then not made).
  HRESULT ConstructInOwnerSession(LONG& session) {
    HRESULT hr = FinalConstruct();
    if (SUCCEEDED(hr)) hr = tav::languages::OwnerSession(this->GetUnknown(), &session);
    return hr;
  }

  IUnknown* m_pFTM = nullptr;
};

namespace tav::languages {

// A property's value in *out with its value record "<name = value>" for the calling method
// (trace); a null out is an invalid parameter (E_POINTER).
template <class T, class V>
HRESULT AnswerValue(const CFuncTrace& _tavTrace, T* out, const V& value, const char* name) {
  if (!out) {
    TAV_INVALID_PARAMETER();
    return E_POINTER;
  }
  *out = value;
  TAV_VALUE(name, *out);
  return S_OK;
}

}  // namespace tav::languages
