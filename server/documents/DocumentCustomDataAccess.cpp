// What the document's template, training-data and dictionary selections and the pages'
// embedded templates ask of the document's custom data. The name maps that give stored
// items their user names are not kept by this document yet, so no user name finds an item:
// an embedded selection or template is refused as a name the document does not hold.
#include "Document.h"

const char16_t* CKitDocument::CustomDataKey(LONG kind) {
  switch (kind) {
    case -1: return u"TAVRGD";
    case 0: return u"TAVRUD";
    case 1: return u"TAVRTD";
    case 2: return u"TAVRZT";
    case 3: return u"TAVRFT";
    case 4: return u"TAVRPT";
    case 7: return u"TAVRWF";
    default: return nullptr;
  }
}

HRESULT CKitDocument::Name2FullPath(LONG kind, BSTR, ATL::CComBSTR&) {
  return CustomDataKey(kind) ? DISP_E_BADINDEX : E_INVALIDARG;
}

HRESULT CKitDocument::MappedKey2Name(LONG kind, LONG, ATL::CComBSTR& name) {
  name.Empty();
  return CustomDataKey(kind) ? DISP_E_BADINDEX : E_INVALIDARG;
}

HRESULT CKitDocument::ExportCustomData(LONG kind, BSTR, const OLECHAR*) {
  return CustomDataKey(kind) ? DISP_E_BADINDEX : E_INVALIDARG;
}

HRESULT CKitDocument::ImportCustomData(LONG kind, BSTR, const OLECHAR*) {
  return CustomDataKey(kind) ? E_NOTIMPL : E_INVALIDARG;
}
