/*
 * Answers a client's questions about one hub link. Init must run first, since it stores the link
 * object, identifier text and capability bits that the getters rely on. Names and descriptions
 * share one path that asks the engine for its language, sets it on the link and copies the
 * resulting text, while icons are turned into a stream for each call.
 */
#include "Link.h"

#include "Links.h"
#include "core/FuncTrace.h"
#include "workflow/WFUtil.h"

HRESULT CLink::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

void CLink::FinalRelease() {
  m_link.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

HRESULT CLink::Init(DM::IP<DM::IDMLink> link, const GUID& iid, LONG capabilities) {
  // The identifier is converted before any member changes, so a failure leaves the object as it
  // was. Attach then takes over the string without copying it.
  BSTR text = nullptr;
  HRESULT hr = CWFUtil::ClassText(iid, &text);
  if (FAILED(hr)) return hr;
  m_iid.Attach(text);
  m_link = std::move(link);
  m_capabilities = capabilities;
  return S_OK;
}

HRESULT CLink::Text(bool description, BSTR* text) {
  IEngine* engine = nullptr;
  LONG language = 0;
  // IEngine isn't in this class's COM map, so the query has to be answered further up, by the
  // owner.
  HRESULT hr = GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(&engine));
  if (SUCCEEDED(hr)) {
    hr = engine->get_UILang(&language);
    engine->Release();
  }
  // The language is set on the link object itself and has to precede the read, or the text would
  // come in whichever language was set before.
  if (SUCCEEDED(hr)) hr = m_link->SetLanguage(language);
  DM::IP<DM::ICVVar> value;
  if (SUCCEEDED(hr)) hr = description ? m_link->GetDescription(&value) : m_link->GetName(&value);
  const OLECHAR* chars = nullptr;
  if (SUCCEEDED(hr)) hr = value ? value->GetAsString(&chars) : E_FAIL;
  // A null string isn't an error: the result stays S_OK and the caller keeps the null it stored
  // beforehand. The characters are copied while value still holds them.
  if (SUCCEEDED(hr) && chars) {
    *text = SysAllocString(chars);
    if (!*text) hr = E_OUTOFMEMORY;
  }
  return hr;
}

STDMETHODIMP CLink::get_Name(BSTR* Name) {
  TAV_TRACE("Link.get_Name", "pbstrName=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Name = nullptr;
  HRESULT hr = Text(false, Name);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CLink::get_Description(BSTR* Description) {
  TAV_TRACE("Link.get_Description", "pbstrDescription=0x%x", Description);
  if (!Description) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Description = nullptr;
  HRESULT hr = Text(true, Description);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CLink::get_IID(BSTR* Iid) {
  TAV_TRACE("Link.get_IID", "pbstrIID=0x%x", Iid);
  if (!Iid) TAV_RETURN(E_POINTER);
  *Iid = m_iid.Copy();
  TAV_RETURN(*Iid ? S_OK : E_OUTOFMEMORY);
}

STDMETHODIMP CLink::get_Capa(LONG* Capa) {
  TAV_TRACE("Link.get_Capa", "plCapa=0x%x", Capa);
  if (!Capa) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Capa = m_capabilities;
  TAV_RETURN(S_OK);
}

STDMETHODIMP CLink::get_Engine(IEngine** Engine) {
  TAV_TRACE("Link.get_Engine", "LPIENGINE=0x%x", Engine);
  if (!Engine) TAV_RETURN(E_POINTER);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CLink::Image(VARIANT_BOOL Large, IStream** StreamedImage) {
  TAV_TRACE("Link.Image", "bLarge=%d, LPSTREAM=0x%x", Large, StreamedImage);
  if (!StreamedImage) TAV_RETURN(E_POINTER);
  *StreamedImage = nullptr;
  HBITMAP colour = nullptr, mask = nullptr;
  // Only VARIANT_TRUE, which is -1, selects the large icon; a client passing 1 gets the small one.
  HRESULT hr = Large == VARIANT_TRUE ? m_link->GetLargeImage(&colour, &mask) : m_link->GetSmallImage(&colour, &mask);
  IStream* stream = nullptr;
  if (SUCCEEDED(hr)) hr = CWFUtil::CreateAlphaBitmapStream(colour, mask, &stream);
  // Both bitmaps belong to this method and are deleted whether or not the stream was made.
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (SUCCEEDED(hr)) *StreamedImage = stream;
  if (FAILED(hr)) TAV_ERROR(": failed!");
  TAV_RETURN(hr);
}
