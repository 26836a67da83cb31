// Engine.Links: a new link collection of one direction on every call.
#include "Engine.h"
#include "FuncTrace.h"
#include "TearOffObject.h"
#include "pages/Links.h"

STDMETHODIMP CEngine::Links(LINKTYPE Type, ILinks** Links) {
  TAV_TRACE("Engine.get_Links", "LINKTYPE=%i, LPILINKS=0x%x", Type, Links);
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  if (!Links) TAV_RETURN(E_POINTER);
  *Links = nullptr;
  // The out pointer is already null here, so a rejected type leaves the caller no stale pointer.
  if (Type != LINKTYPE_INPUT && Type != LINKTYPE_OUTPUT) {
    TAV_ERROR(" failed: ", E_INVALIDARG);
    TAV_RETURN(E_INVALIDARG);
  }
  hr = CTearOffObject<CLinks>::CreateInstance(this, IID_ILinks, reinterpret_cast<void**>(Links));
  // A success without an object becomes E_FAIL, so the cast below has an object to work on.
  if (SUCCEEDED(hr) && !*Links) hr = E_FAIL;
  // The check above left two types, so anything but LINKTYPE_INPUT here is LINKTYPE_OUTPUT.
  if (SUCCEEDED(hr))
    static_cast<CLinks*>(*Links)->SetLinkType(Type == LINKTYPE_INPUT ? DM::kLinkInput : DM::kLinkOutput);
  if (FAILED(hr)) TAV_ERROR(" failed: ", hr);
  TAV_RETURN(hr);
}
