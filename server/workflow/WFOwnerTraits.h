// What the workflow handler asks of its owner beyond the interfaces every owner answers:
// a document owner hands out its hub document and environment and its window handle. The
// engine owner has neither. The document class specialises this template for itself.
#pragma once

#include "../core/HubPtr.h"
#include "DMDocument.h"

template <class Owner>
struct CWFOwnerTraits {
  // S_OK with the document's hub document and environment; S_FALSE for an owner that is no
  // document.
  static HRESULT HubOfDocument(IUnknown* /*self*/, DM::IP<DM::IDMDocument>& /*document*/,
                               DM::IP<DM::IDuskmere>& /*environment*/) {
    return S_FALSE;
  }
  // The owning document's WindowHandle property.
  static HRESULT DocumentWindow(IUnknown* /*self*/, LONG_PTR* /*handle*/) { return E_NOINTERFACE; }
};
