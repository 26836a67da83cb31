// HubPageOfChain: the hub page that an object's owner chain holds (a page's children ask
// their page through _IPrivatePage).
#pragma once

#include "DMPages.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/HubPtr.h"

// S_OK and the page; S_FALSE and nothing when the chain holds no page (the owner is a
// document or an image file); the failure of resolving the page otherwise.
inline HRESULT HubPageOfChain(IUnknown* object, DM::IP<DM::IDMPage>& page) {
  page.clear();
  ATL::CComPtr<_IPrivatePage> face;
  if (FAILED(object->QueryInterface(IID__IPrivatePage, reinterpret_cast<void**>(&face)))) return S_FALSE;
  ATL::CComPtr<IUnknown> hubPage;
  HRESULT hr = face->get_PAGEPtr(&hubPage);
  if (FAILED(hr)) return hr;
  page = hubPage.p;
  return page.resolve();
}
