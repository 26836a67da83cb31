#include "Page.h"

#include "Pages.h"
#include "core/FuncTrace.h"

namespace {

VARIANT_BOOL AsBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime.

CKitPage::CKitPage() {
  TAV_TRACE("CKitPage.CKitPage", "");
  TAV_INFO(" Return ", S_OK);
}

CKitPage::~CKitPage() {
  TAV_TRACE("CKitPage.~CKitPage", "");
  ReleaseZoneCollections();
  m_Page.clear();
  m_Pages.clear();
  m_DLMManager.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ", S_OK);
}

HRESULT CKitPage::LockedInternalQueryInterface(REFIID riid, void** ppv) {
  ObjectLock lock(this);
  return _InternalQueryInterface(riid, ppv);
}

HRESULT CKitPage::FinalConstruct() {
  TAV_TRACE("CKitPage.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  ATL::CComPtr<_IPrivateDocument> document;
  if (SUCCEEDED(hr)) hr = Self()->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&document));
  ATL::CComPtr<IUnknown> environmentUnknown, documentUnknown;
  DM::IP<DM::IDuskmere> environment;
  DM::IP<DM::IDMDocument> hubDocument;
  if (SUCCEEDED(hr)) hr = document->get_DMPtr(&environmentUnknown);
  if (SUCCEEDED(hr)) {
    environment = environmentUnknown.p;
    if (!environment) hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) hr = document->get_DOCPtr(&documentUnknown);
  if (SUCCEEDED(hr)) {
    hubDocument = documentUnknown.p;
    if (!hubDocument) hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) {
    environment->GetDLMManager(&m_DLMManager);
    hubDocument->GetPages(&m_Pages);
    document->get_SessionID(&m_SessionID);
  }
  TAV_INFO(" Return ", hr);
  TAV_EXIT(hr);
}

void CKitPage::FinalRelease() {
  TAV_TRACE("CKitPage.FinalRelease", "");
  ReleaseZoneCollections();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  m_Page.clear();
  m_Pages.clear();
  m_DLMManager.clear();
  TAV_INFO(" Return ", S_OK);
}

// ---------------------------------------------------------------------------
// _IPrivatePage

STDMETHODIMP CKitPage::get_PAGEPtr(IUnknown** Unknown) {
  if (!Unknown) {
    TAV_RECORD(morlisk::kError, "CKitPage.get_PAGEPtr: invalid parameter!");
    return E_POINTER;
  }
  *Unknown = m_Page ? static_cast<IUnknown*>(m_Page.get()) : m_Page.raw();
  if (*Unknown) {
    (*Unknown)->AddRef();
    return S_OK;
  }
  TAV_RECORD(morlisk::kError, "CKitPage.get_PAGEPtr: Ptr value is NULL!");
  return Error(E_NOINTERFACE);
}

STDMETHODIMP CKitPage::get_SessionID(LONG* SessionID) {
  TAV_TRACE("CKitPage.get_SessionID", "SessionID=0x%x", SessionID);
  if (!SessionID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *SessionID = m_SessionID;
  TAV_VALUE("Property", *SessionID);
  TAV_RETURN(S_OK);
}

// ---------------------------------------------------------------------------
// The page's own state, read live from the hub page.

STDMETHODIMP CKitPage::get_PageNumber(LONG* PageNumber) {
  TAV_TRACE("KitPage.get_PageNumber", "PageNumber=0x%x", PageNumber);
  if (!PageNumber) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG index = -1;
  const HRESULT hr = m_Page->GetIndex(&index);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *PageNumber = index;
  TAV_VALUE("PageNumber", index);
  TAV_RETURN(hr);
}

HRESULT CKitPage::GetStateBit(const CFuncTrace& _tavTrace, LONG bit, VARIANT_BOOL* value) {
  if (!value) {
    TAV_INVALID_PARAMETER();
    return E_POINTER;
  }
  LONG state = 0;
  const HRESULT hr = m_Page->GetState(&state);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    return hr;
  }
  *value = AsBool((state & bit) != 0);
  return hr;
}

HRESULT CKitPage::PutStateBit(const CFuncTrace& _tavTrace, LONG bit, VARIANT_BOOL value) {
  const bool set = value == VARIANT_TRUE;
  const HRESULT hr = m_Page->ChangeState(set ? bit : 0, set ? 0 : bit);
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

STDMETHODIMP CKitPage::get_Active(VARIANT_BOOL* Active) {
  TAV_TRACE("KitPage.get_Active", "Active=0x%x", Active);
  TAV_RETURN(GetStateBit(_tavTrace, PS_ACTIVE, Active));
}

STDMETHODIMP CKitPage::get_Preprocessed(VARIANT_BOOL* Preprocessed) {
  TAV_TRACE("KitPage.get_Preprocessed", "Preprocessed=0x%x", Preprocessed);
  TAV_RETURN(GetStateBit(_tavTrace, PS_PREPROCESSED, Preprocessed));
}

STDMETHODIMP CKitPage::get_Recognized(VARIANT_BOOL* Recognized) {
  TAV_TRACE("KitPage.get_Recognized", "Recognized=0x%x", Recognized);
  TAV_RETURN(GetStateBit(_tavTrace, PS_RECOGNIZED, Recognized));
}

STDMETHODIMP CKitPage::get_FindAdditionalZones(VARIANT_BOOL* Find) {
  TAV_TRACE("KitPage.get_FindAdditionalZones", "Find=0x%x", Find);
  TAV_RETURN(GetStateBit(_tavTrace, PS_FAZ, Find));
}

STDMETHODIMP CKitPage::put_FindAdditionalZones(VARIANT_BOOL Find) {
  TAV_TRACE("KitPage.put_FindAdditionalZones", "Find=%d", Find);
  TAV_RETURN(PutStateBit(_tavTrace, PS_FAZ, Find));
}

STDMETHODIMP CKitPage::get_KeepZoneOrder(VARIANT_BOOL* Keep) {
  TAV_TRACE("KitPage.get_KeepZoneOrder", "Keep=0x%x", Keep);
  TAV_RETURN(GetStateBit(_tavTrace, PS_KEEPZONEODER, Keep));
}

STDMETHODIMP CKitPage::put_KeepZoneOrder(VARIANT_BOOL Keep) {
  TAV_TRACE("KitPage.put_KeepZoneOrder", "Keep=%d", Keep);
  TAV_RETURN(PutStateBit(_tavTrace, PS_KEEPZONEODER, Keep));
}

STDMETHODIMP CKitPage::get_Bookmarked(VARIANT_BOOL* Bookmarked) {
  TAV_TRACE("KitPage.get_Bookmarked", "Bookmarked=0x%x", Bookmarked);
  TAV_RETURN(GetStateBit(_tavTrace, PS_BOOKMARKED, Bookmarked));
}

STDMETHODIMP CKitPage::put_Bookmarked(VARIANT_BOOL Bookmarked) {
  TAV_TRACE("KitPage.put_Bookmarked", "Bookmarked=%d", Bookmarked);
  TAV_RETURN(PutStateBit(_tavTrace, PS_BOOKMARKED, Bookmarked));
}

STDMETHODIMP CKitPage::get_State(LONG* State) {
  TAV_TRACE("KitPage.get_State", "State=0x%x", State);
  if (!State) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG state = 0;
  const HRESULT hr = m_Page->GetState(&state);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *State = state;
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_UniqueID(LONG* ID) {
  TAV_TRACE("KitPage.get_UniqueID", "ID=0x%x", ID);
  if (!ID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = m_Page->GetUniqueID(ID);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_Selected(VARIANT_BOOL* Selected) {
  TAV_TRACE("KitPage.get_Selected", "Selected=0x%x", Selected);
  if (!Selected) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG selected = 0;
  const HRESULT hr = m_Page->IsSelected(&selected);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Selected = AsBool(selected != 0);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::put_Selected(VARIANT_BOOL Selected) {
  TAV_TRACE("KitPage.put_Selected", "Selected=%d", Selected);
  const HRESULT hr = Selected == VARIANT_TRUE ? m_Page->Select() : m_Page->Deselect();
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_Note(BSTR* Note) {
  TAV_TRACE("KitPage.get_Note", "Note=0x%x", Note);
  if (!Note) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::ICVVar> value;
  const OLECHAR* text = nullptr;
  HRESULT hr = m_Page->GetNote(&value);
  if (SUCCEEDED(hr)) hr = value ? value->GetAsString(&text) : E_FAIL;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  BSTR copy = text ? SysAllocString(text) : nullptr;
  if (text && !copy) {
    TAV_FAILED(E_OUTOFMEMORY);
    TAV_RETURN(E_OUTOFMEMORY);
  }
  *Note = copy;
  TAV_VALUE("Note", static_cast<const OLECHAR*>(text ? text : u""));
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::put_Note(BSTR Note) {
  TAV_TRACE("KitPage.put_Note", "Note=%ws", Note);
  const HRESULT hr = m_Page->SetNote(Note);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_Engine(IEngine** Engine) {
  TAV_TRACE("KitPage.get_Engine", "Engine=0x%x", Engine);
  TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CKitPage::get_Document(IDocument** Document) {
  TAV_TRACE("KitPage.get_Document", "Document=0x%x", Document);
  TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
}

// ---------------------------------------------------------------------------
// Members of subsystems not built yet.

HRESULT CKitPage::NotBuilt(const CFuncTrace& _tavTrace) {
  TAV_FAILED(E_NOTIMPL);
  return E_NOTIMPL;
}

namespace {

template <class T>
void Clear(T** out) {
  if (out) *out = nullptr;
}

}  // namespace

STDMETHODIMP CKitPage::get_Image(IDispatch** Image) {
  TAV_TRACE("KitPage.get_Image", "Image=0x%x", Image);
  Clear(Image);
  TAV_RETURN(NotBuilt(_tavTrace));
}



STDMETHODIMP CKitPage::get_Statistics(IDispatch** Statistics) {
  TAV_TRACE("KitPage.get_Statistics", "Statistics=0x%x", Statistics);
  Clear(Statistics);
  TAV_RETURN(NotBuilt(_tavTrace));
}


STDMETHODIMP CKitPage::RemoveLines(IDispatch** RemovedLines) {
  TAV_TRACE("KitPage.RemoveLines", "RemovedLines=0x%x", RemovedLines);
  Clear(RemovedLines);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::get_FrameCount(LONG* Count) {
  TAV_TRACE("KitPage.get_FrameCount", "Count=0x%x", Count);
  TAV_RETURN(NotBuilt(_tavTrace));
}



STDMETHODIMP CKitPage::SaveImage(BSTR FileName, LONG Format, LONG IMAGEINDEX, VARIANT_BOOL Append) {
  TAV_TRACE("KitPage.SaveImage", "FileName=%ws, Format=%l, ImageIndex=%l, Append=%d", FileName, Format, IMAGEINDEX,
            Append);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::SaveImageArea(BSTR FileName, LONG Format, TAVRRECT* Rect, LONG IMAGEINDEX,
                                     VARIANT_BOOL Append) {
  TAV_TRACE("KitPage.SaveImageArea", "FileName=%ws, Format=%l, Rect=0x%x, ImageIndex=%l, Append=%d", FileName, Format,
            Rect, IMAGEINDEX, Append);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::ImagePreprocess() {
  TAV_TRACE("KitPage.ImagePreprocess", "");
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::ApplyPreprocessTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitPage.ApplyPreprocessTemplate", "Name=%ws, Embedded=%d", Name, Embedded);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::ApplyZoneTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitPage.ApplyZoneTemplate", "Name=%ws, Embedded=%d", Name, Embedded);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::ApplyFormTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitPage.ApplyFormTemplate", "Name=%ws, Embedded=%d", Name, Embedded);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::SaveFormTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitPage.SaveFormTemplate", "Name=%ws, Embedded=%d", Name, Embedded);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::RecommendUserZone(LONG x, LONG y, TAVRRECT* Rect, LONG* ZoneType) {
  TAV_TRACE("KitPage.RecommendUserZone", "x=%l, y=%l, Rect=0x%x, ZoneType=0x%x", x, y, Rect, ZoneType);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::LocateZones() {
  TAV_TRACE("KitPage.LocateZones", "");
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::CreateFormTemplate() {
  TAV_TRACE("KitPage.CreateFormTemplate", "");
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::Recognize() {
  TAV_TRACE("KitPage.Recognize", "");
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::ConvertResults(BSTR FileName, IConverter* Converter) {
  TAV_TRACE("KitPage.ConvertResults", "FileName=%ws, Converter=0x%x", FileName, Converter);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::CopyPage(IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("KitPage.CopyPage", "Document=0x%x, PageIndex=%i", Document, PageIndex.vt);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::MovePage(IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("KitPage.MovePage", "Document=0x%x, PageIndex=%i", Document, PageIndex.vt);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::DetectFillingMethod() {
  TAV_TRACE("KitPage.DetectFillingMethod", "");
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::DetectDropoutColorWeights(LONG* WRed, LONG* WGreen, LONG* WBlue, TAVRRECT* Rect,
                                                 LONG CSImgIndex) {
  TAV_TRACE("KitPage.DetectDropoutColorWeights", "WRed=0x%x, WGreen=0x%x, WBlue=0x%x, Rect=0x%x, CSImgIndex=%l", WRed,
            WGreen, WBlue, Rect, CSImgIndex);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::GetFrameInfo(LONG Index, LONG Image, VARIANT* Frame) {
  TAV_TRACE("KitPage.GetFrameInfo", "Index=%l, Image=%l, Frame=0x%x", Index, Image, Frame);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::ConvertToDirectTXT(BSTR FileName, LONG Format) {
  TAV_TRACE("KitPage.ConvertToDirectTXT", "FileName=%ws, Format=%l", FileName, Format);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::get_PreprocessInfo(VARIANT* Info) {
  TAV_TRACE("KitPage.get_PreprocessInfo", "Info=0x%x", Info);
  TAV_RETURN(NotBuilt(_tavTrace));
}

STDMETHODIMP CKitPage::get_Language(SAFEARRAY** Languages) {
  TAV_TRACE("KitPage.get_Languages", "Languages=0x%x", Languages);
  Clear(Languages);
  TAV_RETURN(NotBuilt(_tavTrace));
}
