// Operations on the document's settings collection as a whole and on the few settings that
// are no property: reset, setting files, drop-out weights, thumbnail parameters, and the
// document properties the hub document keeps.
#include "Document.h"

#include "Quenbase.h"
#include "core/FuncTrace.h"
#include "pages/ImageInfo.h"

namespace {

// The hub document's getter and setter of one document property; false for a type that
// names none.
using PropertyGetter = HRESULT (DM::IDMDocProperties::*)(DM::IP<DM::ICVVar>*);
using PropertySetter = HRESULT (DM::IDMDocProperties::*)(const OLECHAR*);
bool PropertyAccess(LONG type, PropertyGetter& get, PropertySetter& set) {
  using P = DM::IDMDocProperties;
  switch (type) {
    case DOCUMENT_PROPERTY_TITLE:
      return get = &P::GetTitle, set = &P::SetTitle, true;
    case DOCUMENT_PROPERTY_SUBJECT:
      return get = &P::GetSubject, set = &P::SetSubject, true;
    case DOCUMENT_PROPERTY_AUTHOR:
      return get = &P::GetAuthor, set = &P::SetAuthor, true;
    case DOCUMENT_PROPERTY_MANAGER:
      return get = &P::GetManager, set = &P::SetManager, true;
    case DOCUMENT_PROPERTY_COMPANY:
      return get = &P::GetCompany, set = &P::SetCompany, true;
    case DOCUMENT_PROPERTY_CATEGORY:
      return get = &P::GetCategory, set = &P::SetCategory, true;
    case DOCUMENT_PROPERTY_KEYWORDS:
      return get = &P::GetKeywords, set = &P::SetKeywords, true;
    case DOCUMENT_PROPERTY_COMMENTS:
      return get = &P::GetComments, set = &P::SetComments, true;
    default:
      return false;
  }
}

}  // namespace

// The document's collection takes the engine's current values. The collection keeps its
// identifier, so the hub document and the children that took it (the setting manager, the
// language collections) go on with the reset values.
STDMETHODIMP CKitDocument::SetDefaults() {
  TAV_TRACE("KitDocument.SetDefaults", "");
  HRESULT hr = S_OK;
  {
    ObjectLock lock(this);
    HSETTING root = 0;
    if (m_SessionID != 0) {
      hr = kRecSettingGetHandle(0, "", &root, nullptr);
      if (SUCCEEDED(hr)) hr = kRecSettingCopyValues(root, 0, m_SessionID, 1);
    }
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_EXIT(MarkModified(hr));
}

STDMETHODIMP CKitDocument::LoadSettings(BSTR SettingFile) {
  TAV_TRACE("KitDocument.LoadSettings", "SettingFile=%ws", SettingFile);
  if (SysStringLen(SettingFile) == 0) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(SettingFile ? E_INVALIDARG : E_POINTER);
  }
  HRESULT hr = kRecSettingLoadW(SessionId(), SettingFile);
  // The training data and the user dictionary the file holds are selected again, so that an
  // embedded one names this document's stored item.
  const HRESULT training = ReapplySelection(CD_TRAINING);
  if (SUCCEEDED(hr)) hr = training;
  const HRESULT dictionary = ReapplySelection(CD_USERDICT);
  if (FAILED(dictionary)) {
    TAV_FAILED(dictionary);
    if (SUCCEEDED(hr)) hr = dictionary;
  }
  TAV_EXIT(MarkModified(hr));
}

HRESULT CKitDocument::WriteSettingFile(const OLECHAR* path) {
  HSETTING root = 0;
  HRESULT hr = kRecSettingGetHandle(0, "", &root, nullptr);
  if (SUCCEEDED(hr)) hr = kRecSettingSaveW(SessionId(), root, path, 1, 0);
  return hr;
}

STDMETHODIMP CKitDocument::SaveSettings(BSTR SettingFile) {
  TAV_TRACE("KitDocument.SaveSettings", "SettingFile=%ws", SettingFile);
  if (SysStringLen(SettingFile) == 0) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(SettingFile ? E_INVALIDARG : E_POINTER);
  }
  const HRESULT hr = WriteSettingFile(SettingFile);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::SetDropoutColorWeights(LONG Red, LONG Green, LONG Blue) {
  TAV_TRACE("KitDocument.SetDropoutColorWeights", "Red=%l, Green=%l, Blue=%l", Red, Green, Blue);
  const HRESULT hr = kRecSetDropoutColorWeights(SessionId(), Red, Green, Blue);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::GetDropoutColorWeights(LONG* Red, LONG* Green, LONG* Blue) {
  TAV_TRACE("KitDocument.GetDropoutColorWeights", "Red=0x%x, Green=0x%x, Blue=0x%x", Red, Green, Blue);
  if (!Red || !Green || !Blue) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  int red = 0, green = 0, blue = 0;
  const HRESULT hr = kRecGetDropoutColorWeights(SessionId(), &red, &green, &blue);
  *Red = red;
  *Green = green;
  *Blue = blue;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_NOTE(": <Red = ", red, "> <Green = ", green, "> <Blue = ", blue, ">");
  TAV_RETURN(hr);
}

// A new image description of the engine's thumbnail parameters, handed out on success.
STDMETHODIMP CKitDocument::GetThumbnailImgInfo(IImageInfo** Info, OLE_COLOR* Color) {
  TAV_TRACE("KitDocument.GetThumbnailImgInfo", "ppInfo=0x%x, Color=0x%x", Info, Color);
  if (!Info || *Info || !Color) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  IMG_INFO record = {};
  int color = 0;
  HRESULT hr = kRecGetThumbnailImgInfo(SessionId(), &record, &color);
  ATL::CComObject<CImageInfo>* made = nullptr;
  if (SUCCEEDED(hr)) hr = ATL::CComObject<CImageInfo>::CreateInstance(&made);
  if (FAILED(hr)) {
    TAV_ERROR(": kRecGetThumbnailImgInfo failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  made->SetInfo(record);
  made->AddRef();
  *Info = made;
  *Color = static_cast<OLE_COLOR>(color);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CKitDocument::GetDocumentProperty(DOCUMENT_PROPERTY Type, BSTR* Value) {
  TAV_TRACE("KitDocument.get_DocumentProperty", "DOCUMENT_PROPERTY=%i, pstrValue=0x%x", Type, Value);
  if (!Value) {
    TAV_ERROR(": pstrValue parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMDocument> document = HubDocument();
  DM::IP<DM::IDMDocProperties> properties;
  HRESULT hr = document ? document->GetDocProperties(&properties) : E_FAIL;
  if (FAILED(hr)) TAV_RETURN(hr);
  PropertyGetter get = nullptr;
  PropertySetter set = nullptr;
  if (!PropertyAccess(Type, get, set)) {
    TAV_ERROR(": eType parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::ICVVar> value;
  hr = (properties.get()->*get)(&value);
  const OLECHAR* text = nullptr;
  if (SUCCEEDED(hr) && value) hr = value->GetAsString(&text);
  if (FAILED(hr)) TAV_RETURN(hr);
  *Value = nullptr;
  if (text && !(*Value = SysAllocString(text))) TAV_RETURN(E_OUTOFMEMORY);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::SetDocumentProperty(DOCUMENT_PROPERTY Type, BSTR Value) {
  TAV_TRACE("KitDocument.put_DocumentProperty", "DOCUMENT_PROPERTY=%i, pstrValue=%ws", Type, Value);
  DM::IP<DM::IDMDocument> document = HubDocument();
  DM::IP<DM::IDMDocProperties> properties;
  HRESULT hr = document ? document->GetDocProperties(&properties) : E_FAIL;
  if (FAILED(hr)) TAV_RETURN(hr);
  PropertyGetter get = nullptr;
  PropertySetter set = nullptr;
  if (!PropertyAccess(Type, get, set)) {
    TAV_ERROR(": eType parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  hr = (properties.get()->*set)(Value);
  TAV_EXIT(MarkModified(hr));
}

// Writes nothing when the setting holds the text already, in any letter case.
HRESULT CKitDocument::SetSettingString(const char* key, const OLECHAR* setting) {
  TAV_TRACE("KitDocument.SetSettingString", "Key=0x%x, Setting=0x%x", key, setting);
  const int sid = SessionId();
  HSETTING handle = 0;
  LPCWSTR current = nullptr;
  HRESULT hr = kRecSettingGetHandle(0, key, &handle, nullptr);
  if (SUCCEEDED(hr)) hr = kRecSettingGetUString(sid, handle, &current);
  if (SUCCEEDED(hr)) {
    if (current && setting && _wcsicmp(current, setting) == 0) TAV_EXIT(S_FALSE);
    hr = kRecSettingSetUString(sid, handle, setting ? setting : u"");
  }
  TAV_RETURN(hr);
}
