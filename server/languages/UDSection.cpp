/*
 * Serves one section of the open dictionary from the session and name that Init stored, so Init
 * has to run before the getters give useful answers. The items collection is created through the
 * interface map, kept in m_pItems and handed the same session and name. The engine object is
 * looked up through the owner.
 */
#include "UDSection.h"

#include "../core/FuncTrace.h"
#include "LanguageOwner.h"

CUDSection::CUDSection() { TAV_RECORD(morlisk::kInformation, "CUDSection.CUDSection Return ", 0); }
CUDSection::~CUDSection() { TAV_RECORD(morlisk::kInformation, "CUDSection.~CUDSection Return ", 0); }

void CUDSection::FinalRelease() {
  // m_pItems holds a counted reference once the items were requested, and stays null if they never
  // were.
  if (m_pItems) m_pItems->Release();
  m_pItems = nullptr;
  CLanguageObject::FinalRelease();
}

STDMETHODIMP CUDSection::get_Name(BSTR* Name) {
  TAV_TRACE("UDSection.get_Name", "outResult=0x%x", Name);
  ATL::CComBSTR name(tav::ToUtf16(m_name).c_str());
  const HRESULT hr = name.CopyTo(Name);
  if (FAILED(hr)) {
    TAV_ERROR(": CComBSTR.CopyTo failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(S_OK);
}

// The cached items collection, given the section's session and name on every request.
STDMETHODIMP CUDSection::get_UDItems(IUDItems** UDItems) {
  TAV_TRACE("UDSection.get_UDItems", "LPIUDITEMS=0x%x", UDItems);
  const HRESULT hr = GetUnknown()->QueryInterface(IID_IUDItems, reinterpret_cast<void**>(UDItems));
  // The downcast relies on the interface map creating IUDItems as a CUDItems object.
  if (SUCCEEDED(hr)) static_cast<CUDItems*>(*UDItems)->Init(m_session, m_name);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDSection::get_Engine(IEngine** Engine) {
  TAV_TRACE("UDSection.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}
