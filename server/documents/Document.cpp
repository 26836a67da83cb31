/*
 * Implements the document object on top of a hub document, a hub environment and a settings
 * collection that it creates for itself. FinalConstruct builds these in three dependent stages and
 * then registers kHubEvents; FinalRelease takes them down in a fixed order. Properties mostly go
 * straight to the hub document or the environment's parameters, while children and parents are
 * reached through QueryInterface. Hub events return through the On... handlers, which inform the
 * connection point proxies, the owning collection or both. A load swaps m_Document, so methods
 * work on the counted copy that HubDocument takes under the object lock.
 */
#include "Document.h"

#include "Quenbase.h"
#include "core/Engine.h"
#include "core/FuncTrace.h"
#include "core/ObjectLife.h"

namespace {

constexpr int kDataPathChars = 520;
constexpr int kNoSession = -1;  // what kRecCreateSettingsCollection answers on failure
// Sent by put_UILang; SendDocChangeEvent does not mark the document as modified for this one type.
constexpr LONG kChangeUILang = 7;

// A value of the event, or an empty pointer.
DM::IP<DM::ICVVar> EventValue(const DM::IP<DM::_IDMEvent>& event, const char* name) {
  DM::IP<DM::ICVVar> value;
  // Cleared on failure so that callers need to test only the pointer, whatever GetParam left in
  // it.
  if (!event || FAILED(event->GetParam(name, &value))) value.clear();
  return value;
}

LONG EventLong(const DM::IP<DM::_IDMEvent>& event, const char* name, LONG preset) {
  DM::IP<DM::ICVVar> value = EventValue(event, name);
  LONG read = preset;
  // The preset is assigned again because a failing GetAsLong may already have written to the
  // variable.
  if (!value || FAILED(value->GetAsLong(&read))) read = preset;
  return read;
}

// The event's wide text as a new BSTR (null when missing); false when it cannot be copied.
bool EventText(const DM::IP<DM::_IDMEvent>& event, const char* name, BSTR& text) {
  text = nullptr;
  DM::IP<DM::ICVVar> value = EventValue(event, name);
  const OLECHAR* read = nullptr;
  // A missing or unreadable value counts as success with a null text. False is kept for a failed
  // allocation, which the handlers answer with E_OUTOFMEMORY.
  if (!value || FAILED(value->GetAsString(&read)) || !read) return true;
  text = SysAllocString(read);
  return text != nullptr;
}

// The hub document named by the event's "Document", or an empty pointer.
DM::IP<DM::IDMDocument> EventDocument(const DM::IP<DM::_IDMEvent>& event) {
  DM::IP<DM::IDMDocument> document;
  DM::IP<DM::ICVVar> value = EventValue(event, "Document");
  IUnknown* object = nullptr;
  if (value && value->GetAsObject(&object) == S_OK && object) {
    document = object;
    if (!document) document.clear();  // no IDMDocument: nothing
  }
  // Gives up the reference received from GetAsObject; the smart pointer holds its own.
  if (object) object->Release();
  return document;
}

// The wide text of a hub string value as a new BSTR; null for no text.
HRESULT TextOf(const DM::IP<DM::ICVVar>& value, BSTR& text) {
  text = nullptr;
  const OLECHAR* read = nullptr;
  // No value and a null string both leave a null text without an error of their own. The caller
  // decides what that means: get_FileName makes it a failure, get_Title and get_WorkingFileName
  // let it pass.
  if (!value) return S_OK;
  const HRESULT hr = value->GetAsString(&read);
  if (FAILED(hr) || !read) return hr;
  text = SysAllocString(read);
  return text ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Each row ties a sender and an event name to the method that handles it. Register is given no row
// count, so the row of nulls marks the end and new events belong above it.
const CHubEventRow<CKitDocument> CKitDocument::kHubEvents[] = {
    {"DocMan", "EndLoad", &CKitDocument::OnEndDocLoad, 0, 0, 0},
    {"DocMan", "BeginSave", &CKitDocument::OnBeginDocSave, 0, 0, 0},
    {"DocMan", "EndSave", &CKitDocument::OnEndDocSave, 0, 0, 0},
    {"DocMan", "EndCloseDoc", &CKitDocument::OnEndDocClose, 0, 0, 0},
    {"DocMan", "ThumbImgChanged", &CKitDocument::OnThumbImgChanged, 0, 0, 0},
    {"DocMan", "PStatisticsChanged", &CKitDocument::OnStatisticsChanged, 0, 0, 0},
    {"DocMan", "ZoneCheckCallback", &CKitDocument::OnZoneCheckCallback, 0, 0, 0},
    {"WFActHost", "WFA_OPE", &CKitDocument::OnPageProcFinished, 0, 0, 0},
    {"DocMan", "EnterUIModeWaiting", &CKitDocument::OnEnterUIModeWaiting, 0, 0, 0},
    {"DocMan", "EnterUIModeProcBegin", &CKitDocument::OnEnterUIModeProcBegin, 0, 0, 0},
    {"DocMan", "EnterUIModeProcEnd", &CKitDocument::OnEnterUIModeProcEnd, 0, 0, 0},
    {"DocMan", "ActiveDocChanged", &CKitDocument::OnActiveDocChanged, 0, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};

// ---------------------------------------------------------------------------
// Lifetime.

CKitDocument::CKitDocument() : m_UniqueID(NextUniqueId()) {
  TAV_TRACE("CKitDocument.CKitDocument", "");
  TAV_INFO(" Return ");
}

CKitDocument::~CKitDocument() {
  TAV_TRACE("CKitDocument.~CKitDocument", "");
  // The relays go first: their destructors use an uncounted pointer to the environment to withdraw
  // their registrations, so m_Environment must still be held at this point.
  m_AdviseSinks.clear();
  m_Document.clear();
  m_Environment.clear();
  m_DLMManager.clear();
  TAV_INFO(" Return ");
}

HRESULT CKitDocument::LockedInternalQueryInterface(REFIID riid, void** ppv) {
  // The lock covers the whole interface lookup, so two threads asking at the same time do not run
  // it side by side.
  ObjectLock lock(this);
  return _InternalQueryInterface(riid, ppv);
}

bool CKitDocument::TryAddRef() { return ::TryAddRef(*this); }

// The stages run in this order because each uses what an earlier one left: stage 1 supplies the
// document manager and m_DLMManager, stage 2 the environment and the hub document that stage 3
// fills in and publishes. The first failure ends the construction with its result.
HRESULT CKitDocument::FinalConstruct() {
  TAV_TRACE("KitDocument.FinalConstruct", "");
  DM::IP<DM::IDMDocManager> manager;
  HRESULT hr = GetDLMManager(manager);
  if (FAILED(hr)) {
    TAV_ERROR(": Getting DLM manager failed! HRESULT = ", hr);
    return _tavTrace.Exit(hr, __LINE__);
  }
  hr = CreateNewDocument(manager);
  if (FAILED(hr)) {
    TAV_ERROR(": Creating new Document failed! HRESULT = ", hr);
    return _tavTrace.Exit(hr, __LINE__);
  }
  hr = SetEnvironment(manager);
  if (FAILED(hr)) {
    TAV_ERROR(": Setting environment failed! HRESULT = ", hr);
    return _tavTrace.Exit(hr, __LINE__);
  }
  // Neither of these two steps can fail the construction: the first drops its result, the second
  // records a failure. Events are registered last, so no handler runs on a document that is only
  // partly set up.
  KeepSessionId();
  RegisterEvents();
  TAV_RECORD(morlisk::kInformation, "CKitDocument.FinalConstruct Return ", hr);
  return _tavTrace.Exit(hr, __LINE__);
}

// Stage 1: the marshaler, the engine's session, the collection's document manager and the
// engine hub's component service.
HRESULT CKitDocument::GetDLMManager(DM::IP<DM::IDMDocManager>& manager) {
  // The free-threaded marshaler lets other apartments of the process call the object directly,
  // without a proxy. Methods can therefore run on several threads at once, which is why m_Document
  // and the relay map are accessed under ObjectLock.
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  if (FAILED(hr)) return hr;
  IUnknown* owner = m_pOwner->GetUnknown();
  ATL::CComPtr<_IPrivateEngine> engine;
  hr = owner->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  LONG engineSession = 0;
  if (SUCCEEDED(hr)) hr = engine->get_SessionID(&engineSession);
  ATL::CComPtr<_IPrivateDocuments> documents;
  if (SUCCEEDED(hr)) hr = owner->QueryInterface(IID__IPrivateDocuments, reinterpret_cast<void**>(&documents));
  if (FAILED(hr)) return hr;
  ATL::CComPtr<IUnknown> hubUnknown, managerUnknown;
  // The results of these two getters are not looked at; the test for empty pointers below turns a
  // missing object into E_FAIL.
  engine->get_DMPtr(&hubUnknown);
  documents->get_DOCMGRPtr(&managerUnknown);
  DM::IP<DM::IDuskmere> hub;
  hub = hubUnknown.p;
  manager = managerUnknown.p;
  if (!hub || !manager) return E_FAIL;
  m_SessionID = static_cast<int>(engineSession);  // the collection to copy, until stage 2
  hr = hub->GetDLMManager(&m_DLMManager);
  // A success without an object becomes E_FAIL, so the later stages can use m_DLMManager without
  // testing it. The same rule is applied to the other hub objects obtained during construction.
  return SUCCEEDED(hr) && !m_DLMManager ? E_FAIL : hr;
}

// Stage 2: the document's settings collection, its hub environment and its hub document.
HRESULT CKitDocument::CreateNewDocument(const DM::IP<DM::IDMDocManager>& manager) {
  // m_SessionID is input and output here: the engine's collection goes in and the document's own
  // one replaces it.
  const int session = kRecCreateSettingsCollection(m_SessionID);
  // On failure the member becomes 0 and does not keep the engine's number, because FinalRelease
  // deletes whatever nonzero collection it finds there.
  m_SessionID = session == kNoSession ? 0 : session;
  if (session == kNoSession) return E_OUTOFMEMORY;
  OLECHAR folder[kDataPathChars] = {};
  HRESULT hr = kRecGetDataPathW(folder, kDataPathChars);
  if (FAILED(hr)) return hr;
  m_Environment.clear();
  DM::IDuskmere* environment = nullptr;
  hr = m_DLMManager->CreateInstance(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&environment));
  if (SUCCEEDED(hr) && !environment) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  m_Environment = DM::IP<DM::IDuskmere>(environment);
  // CreateInstance returned a reference and m_Environment has taken its own, so the first one is
  // given up.
  environment->Release();
  // The environment gets its data folder before it is passed to CreateDocument below.
  hr = m_Environment->Init(folder);
  if (FAILED(hr)) return hr;
  DM::IP<DM::IDMDocument> document;
  // m_SessionID already names the document's own collection here, so the new hub document is tied
  // to it from the start. A document that arrives later by a load gets the same number through
  // SetSessionId.
  hr = manager->CreateDocument(m_Environment, &document, m_SessionID);
  if (SUCCEEDED(hr) && !document) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    // Only the assignment is made under the lock; the hub call that creates the document runs
    // before it is taken.
    ObjectLock lock(this);
    m_Document = document;
  }
  return hr;
}

// Stage 3: the environment's parameters, in their order, and "wfdoc".
HRESULT CKitDocument::SetEnvironment(const DM::IP<DM::IDMDocManager>& manager) {
  DM::IP<DM::IParams> params;
  HRESULT hr = EnvironmentParams(params);
  if (FAILED(hr)) return hr;
  IUnknown* owner = m_pOwner->GetUnknown();
  ATL::CComPtr<IEngine> engine;
  hr = owner->QueryInterface(IID_IEngine, reinterpret_cast<void**>(&engine));
  if (FAILED(hr)) return hr;
  // The converter manager of the engine's Converters collection; a failure leaves none.
  ATL::CComPtr<IConverters> converters;
  ATL::CComPtr<_IPrivateConverters> converterFace;
  ATL::CComPtr<IUnknown> converterManager;
  if (SUCCEEDED(engine->get_Converters(&converters)) &&
      SUCCEEDED(converters->QueryInterface(IID__IPrivateConverters, reinterpret_cast<void**>(&converterFace))))
    converterFace->get_CONVMGRPtr(&converterManager);
  ATL::CComBSTR product;
  // The product name is optional: when the getter gives nothing, an empty string is stored as
  // "uappname".
  engine->get_ProductName(&product);
  LONG language = 0;
  LONG_PTR window = 0;
  IUnknown* docManager = manager ? static_cast<IUnknown*>(manager.get()) : manager.raw();
  // From here on each step runs only while hr is a success, so the first failure skips the
  // remaining ones and is returned. A null converter manager is stored like any other value.
  if (SUCCEEDED(hr)) hr = params->AddParam("expmgr", converterManager.p);
  if (SUCCEEDED(hr)) hr = params->AddParam("crsid", static_cast<LONG>(m_SessionID));
  if (SUCCEEDED(hr)) hr = params->AddParam("cwfpf", LONG{32});
  if (SUCCEEDED(hr)) hr = params->AddParam("docmgr", docManager);
  if (SUCCEEDED(hr)) hr = params->AddParam("uappname", static_cast<const OLECHAR*>(product ? product.m_str : u""));
  if (SUCCEEDED(hr)) hr = params->AddParam("uappver", static_cast<const OLECHAR*>(u"16"));
  if (SUCCEEDED(hr)) hr = engine->get_UILang(&language);
  if (SUCCEEDED(hr)) hr = params->AddParam("uilang", language);
  if (SUCCEEDED(hr)) hr = engine->get_WindowHandle(&window);
  if (SUCCEEDED(hr)) {
    HWND handle = reinterpret_cast<HWND>(window);
    // A handle that names no window is replaced by null and the construction goes on, whereas
    // put_WindowHandle refuses such a handle. The member and the parameter receive the same
    // checked value.
    if (!handle || !IsWindow(handle)) handle = nullptr;
    m_hWnd = reinterpret_cast<LONG_PTR>(handle);
    hr = params->AddParam("uapphwnd", handle);
  }
  if (SUCCEEDED(hr)) hr = CreateNameMaps();
  if (SUCCEEDED(hr)) hr = SetCurrentDocument();
  return hr;
}

void CKitDocument::KeepSessionId() {
  DM::IP<DM::IParams> params;
  if (SUCCEEDED(EnvironmentParams(params))) params->AddParam("keepsid", true);
}

void CKitDocument::FinalRelease() {
  TAV_TRACE("KitDocument.FinalRelease", "");
  // The workflow handler goes first: it stops a running workflow while the hub document
  // is still whole.
  if (m_pWFHandler) m_pWFHandler->Release();
  m_pWFHandler = nullptr;
  // Close still needs m_Document, to close it, and m_Environment, to withdraw the event
  // registrations, so both are dropped only after it.
  Close();
  // The child objects go while the hub document, the environment and the settings collection still
  // exist. The null tests cover children that were never requested.
  for (IUnknown** child : {&m_pSettingManager, &m_pRecognitionLanguages, &m_pBarcodeTypes, &m_pVerticalDictionaries,
                            &m_pPages, &m_pStatistics}) {
    if (*child) (*child)->Release();
    *child = nullptr;
  }
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  DM::IP<DM::IDMDocument> document;
  {
    // The pointer is taken out under the lock, and the hub call on it follows after the lock is
    // released. From here on HubDocument returns an empty pointer.
    ObjectLock lock(this);
    document = m_Document;
    m_Document.clear();
  }
  if (document) document->Close(1);
  document.clear();
  // The maps and the component service are let go before the environment is shut down by Uninit,
  // and the environment pointer itself after it.
  for (DM::IP<DM::ICVC_Map>* map : {&m_UserDictionaryMap, &m_TrainingDataMap, &m_ZoneTemplateMap, &m_FormTemplateMap,
                                     &m_PreprocessTemplateMap, &m_StringDataMap, &m_BinaryDataMap, &m_WorkflowMap})
    map->clear();
  m_DLMManager.clear();
  if (m_Environment) m_Environment->Uninit();
  m_Environment.clear();
  // The settings collection is deleted last, when the hub objects that were given its number have
  // been released. Zero means that none was made, and resetting the member to 0 keeps a repeated
  // call from deleting it twice.
  if (m_SessionID != 0 && m_SessionID != kNoSession) kRecDeleteSettingsCollection(m_SessionID);
  m_SessionID = 0;
  TAV_RECORD(morlisk::kInformation, "CKitDocument.FinalRelease Return ");
}

// Closing runs twice (Close, then the collection's Remove calls it again): the hub document
// and the handler are asked a second time, which they answer harmlessly.
STDMETHODIMP CKitDocument::Close() {
  TAV_TRACE("KitDocument.Close", "");
  // The hub document is closed before the events are unregistered, so that OnEndDocClose can still
  // receive "EndCloseDoc" and tell the sinks and the collection.
  DM::IP<DM::IDMDocument> document = HubDocument();
  const HRESULT closed = document ? document->Close(1) : S_OK;
  UnRegisterEvents();
  // The relays move to a local map under the lock and are destroyed outside it. Each destructor
  // waits for running deliveries, and a sink that calls back into a locking method would otherwise
  // leave both sides waiting. A second Close finds the map empty.
  std::map<LONG, std::unique_ptr<CDMEventHandler>> relays;
  {
    ObjectLock lock(this);
    relays.swap(m_AdviseSinks);
  }
  relays.clear();  // each releases its registration
  // A failed hub close is recorded but does not stop the removal from the collection, and the
  // caller still gets S_OK.
  if (FAILED(closed)) TAV_ERROR(": m_pDocument->Close failed! hr=", closed);
  ATL::CComPtr<IDocuments> documents;
  // The collection is reached through the document's own interface lookup; when it cannot be had,
  // the removal is skipped.
  if (SUCCEEDED(QueryInterface(IID_IDocuments, reinterpret_cast<void**>(&documents)))) {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_DISPATCH;
    // The variant borrows the pointer, so it is not cleared afterwards: VariantClear would release
    // a reference that was not taken.
    self.pdispVal = Face();
    documents->Remove(self);
  }
  TAV_EXIT(S_OK);
}

// ---------------------------------------------------------------------------
// Hub access.

DM::IP<DM::IDMDocument> CKitDocument::HubDocument() {
  // The copy returned is counted, so the hub document stays alive for the caller even if
  // OnEndDocLoad replaces m_Document meanwhile. It may be empty, for example after FinalRelease,
  // and callers have to test it.
  ObjectLock lock(this);
  return m_Document;
}

HRESULT CKitDocument::EnvironmentParams(DM::IP<DM::IParams>& params) {
  // With no environment the answer is E_FAIL, and a success guarantees a non-empty params, so
  // callers can go by the HRESULT alone.
  if (!m_Environment) return E_FAIL;
  HRESULT hr = m_Environment->GetParams(&params);
  return SUCCEEDED(hr) && !params ? E_FAIL : hr;
}

// Returns the collection with a reference that the caller must release, or null when the lookup
// fails.
_IPrivateDocuments* CKitDocument::Collection() {
  _IPrivateDocuments* documents = nullptr;
  if (FAILED(QueryInterface(IID__IPrivateDocuments, reinterpret_cast<void**>(&documents)))) documents = nullptr;
  return documents;
}

HRESULT CKitDocument::SetCurrentDocument() {
  TAV_TRACE("KitDocument.SetCurrentDocument", "");
  DM::IP<DM::IParams> params;
  HRESULT hr = EnvironmentParams(params);
  if (SUCCEEDED(hr)) {
    DM::IP<DM::IDMDocument> document = HubDocument();
    IUnknown* value = document ? static_cast<IUnknown*>(document.get()) : document.raw();
    // Trying AddParam first and SetParam after a failure lets the same code serve both the first
    // store during construction and the replacement after a load.
    hr = params->AddParam("wfdoc", value);
    if (FAILED(hr)) hr = params->SetParam("wfdoc", value);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

void CKitDocument::RegisterEvents() {
  TAV_TRACE("KitDocument.RegisterEvents", "");
  TAV_NOTE(": REGISTER_EVENT_HANDLER");
  // The constant key does not clash between documents because each registers with its own
  // environment. UnRegisterEvents must use the same text to find the registration again.
  const HRESULT hr =
      CHubEventHandler<CKitDocument>::Register(m_Environment.get(), "EHN_CKitDocument", this, kHubEvents);
  if (FAILED(hr)) TAV_ERROR(": REGISTER_EVENT_HANDLER failed! HRESULT = ", hr);
}

void CKitDocument::UnRegisterEvents() {
  TAV_TRACE("KitDocument.UnRegisterEvents", "");
  TAV_NOTE(": RELEASE_EVENT_HANDLER");
  const HRESULT hr = CHubEventHandler<CKitDocument>::Unregister(m_Environment.get(), "EHN_CKitDocument");
  if (FAILED(hr)) TAV_ERROR(": RELEASE_EVENT_HANDLER failed! HRESULT = ", hr);
}

// ---------------------------------------------------------------------------
// Identity and children.

STDMETHODIMP CKitDocument::get_UniqueID(LONG* ID) {
  TAV_TRACE("KitDocument.get_UniqueID", "plID=%d", ID);
  if (!ID) TAV_RETURN(E_POINTER);
  *ID = m_UniqueID;
  TAV_RETURN(S_OK);
}

STDMETHODIMP CKitDocument::get_Engine(IEngine** Engine) {
  TAV_TRACE("KitDocument.get_Engine", "IEngine=0x%x", Engine);
  // The parent is found by the same lookup as the children, and the output pointer is passed on to
  // it unchecked by this method.
  TAV_RETURN(QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

// The cached setting manager over the document's collection, made on the first request.
STDMETHODIMP CKitDocument::get_SettingManager(ISettingManager** SettingManager) {
  TAV_TRACE("KitDocument.get_SettingManager", "LPISETTINGMANAGER=0x%x", SettingManager);
  TAV_RETURN(QueryInterface(IID_ISettingManager, reinterpret_cast<void**>(SettingManager)));
}

// The cached Pages collection, made on the first request.
STDMETHODIMP CKitDocument::get_Pages(IPages** ppPages) {
  TAV_TRACE("KitDocument.get_Pages", "ppPages=0x%x", ppPages);
  TAV_RETURN(QueryInterface(IID_IPages, reinterpret_cast<void**>(ppPages)));
}

// The page of the pages collection's active index; no active page gives E_NOINTERFACE.
STDMETHODIMP CKitDocument::get_ActivePage(IPage** ppPage) {
  TAV_TRACE("KitDocument.get_ActivePage", "ppPage=0x%x", ppPage);
  // Cleared first, so a failure before get_Item leaves the caller with null and not with an old
  // pointer.
  if (ppPage) *ppPage = nullptr;
  ATL::CComPtr<IPages> pages;
  LONG index = -1;
  HRESULT hr = get_Pages(&pages);
  if (SUCCEEDED(hr)) hr = pages->get_ActivePageIndex(&index);
  // Index 0 is a page like the others; a negative index means no active page and is turned away
  // here, before it reaches get_Item.
  if (SUCCEEDED(hr)) hr = index < 0 ? E_NOINTERFACE : pages->get_Item(index, ppPage);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::get_RecognitionLanguages(IRecognitionLanguages** ppRecognitionLanguages) {
  TAV_TRACE("KitDocument.get_RecognitionLanguages", "ppRecognitionLanguages=0x%x", ppRecognitionLanguages);
  TAV_RETURN(QueryInterface(IID_IRecognitionLanguages, reinterpret_cast<void**>(ppRecognitionLanguages)));
}

STDMETHODIMP CKitDocument::get_BarcodeTypes(IBarcodeTypes** ppBarcodeTypes) {
  TAV_TRACE("KitDocument.get_BarcodeTypes", "ppBarcodeTypes=0x%x", ppBarcodeTypes);
  TAV_RETURN(QueryInterface(IID_IBarcodeTypes, reinterpret_cast<void**>(ppBarcodeTypes)));
}

STDMETHODIMP CKitDocument::get_VerticalDictionaries(IVerticalDictionaries** ppVerticalDictionaries) {
  TAV_TRACE("KitDocument.get_VerticalDictionaries", "ppVerticalDictionaries=0x%x", ppVerticalDictionaries);
  TAV_RETURN(QueryInterface(IID_IVerticalDictionaries, reinterpret_cast<void**>(ppVerticalDictionaries)));
}

STDMETHODIMP CKitDocument::get_WFHandler(IWFHandler** ppWFHandler) {
  TAV_TRACE("KitDocument.get_WFHandler", "ppWFHandler=0x%x", ppWFHandler);
  if (!ppWFHandler) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  TAV_RETURN(QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(ppWFHandler)));
}

// ---------------------------------------------------------------------------
// State kept in the hub document.

STDMETHODIMP CKitDocument::get_FileName(BSTR* FileName) {
  TAV_TRACE("KitDocument.get_FileName", "FileName=0x%x", FileName);
  if (!FileName) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *FileName = nullptr;
  DM::IP<DM::IDMDocument> document = HubDocument();
  DM::IP<DM::ICVVar> value;
  HRESULT hr = document ? document->GetFileName(&value, 0) : E_FAIL;
  if (SUCCEEDED(hr)) hr = TextOf(value, *FileName);
  // A missing name is an error here, so a success guarantees a non-null string.
  if (SUCCEEDED(hr) && !*FileName) hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  TAV_VALUE("FileName", static_cast<const OLECHAR*>(*FileName));
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::get_WorkingFileName(BSTR* Value) {
  TAV_TRACE("KitDocument.get_WorkingFileName", "");
  DM::IP<DM::IDMDocument> document = HubDocument();
  DM::IP<DM::ICVVar> value;
  HRESULT hr = document ? document->GetWorkingFileName(&value, 0) : E_FAIL;
  // The output pointer is tested after the hub call, so a hub failure is reported in preference to
  // E_POINTER. Unlike get_FileName, this method succeeds with a null string when the hub has no
  // text.
  if (SUCCEEDED(hr) && !Value) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = TextOf(value, *Value);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  TAV_NOTE(": <Value=", static_cast<const OLECHAR*>(*Value ? *Value : u""), ">");
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::get_Title(BSTR* Value) {
  TAV_TRACE("KitDocument.get_Title", "");
  if (!Value) TAV_RETURN(E_POINTER);
  *Value = nullptr;
  DM::IP<DM::IDMDocument> document = HubDocument();
  DM::IP<DM::ICVVar> value;
  HRESULT hr = document ? document->GetTitle(&value) : E_FAIL;
  if (SUCCEEDED(hr)) hr = TextOf(value, *Value);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  if (*Value && SysStringLen(*Value) == 0) {  // an empty title is none
    SysFreeString(*Value);
    *Value = nullptr;
  }
  if (*Value) TAV_NOTE(": <Value=", static_cast<const OLECHAR*>(*Value), ">");
  TAV_RETURN(S_OK);
}

STDMETHODIMP CKitDocument::put_Title(BSTR Value) {
  TAV_TRACE("KitDocument.put_Title", "pstrValue=%ws", Value);
  {
    ObjectLock lock(this);
    // A copy is kept beside the one in the hub document because a load replaces that document.
    // OnEndDocLoad puts this copy back when the loaded document has no title.
    m_bstrTitle = Value;
  }
  DM::IP<DM::IDMDocument> document = HubDocument();
  const HRESULT hr = document ? document->SetTitle(Value ? Value : u"") : E_FAIL;
  BSTR title = nullptr;
  // The title is read back, so listeners hear what the hub holds now, even if SetTitle failed. An
  // empty title reaches them as null.
  get_Title(&title);
  FireTitleChanged(title);
  SysFreeString(title);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Both connection point proxies fire before the collection is told. The title remains the caller's
// to free and may be null.
void CKitDocument::FireTitleChanged(BSTR title) {
  CProxyIDocumentEvents<CKitDocument>::Fire_TitleChanged(Face(), m_UniqueID, title);
  CProxyDDocumentEvents<CKitDocument>::Fire_TitleChanged(Face(), m_UniqueID, title);
  if (_IPrivateDocuments* documents = Collection()) {
    documents->DocumentTitleChanged(Face(), m_UniqueID, title);
    documents->Release();
  }
}

STDMETHODIMP CKitDocument::get_Modified(VARIANT_BOOL* Modified) {
  TAV_TRACE("KitDocument.get_Modified", "Modified=0x%x", Modified);
  if (!Modified) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMDocument> document = HubDocument();
  LONG flag = 0;
  const HRESULT hr = document ? document->GetModified(&flag) : E_FAIL;
  if (SUCCEEDED(hr))
    *Modified = flag ? VARIANT_TRUE : VARIANT_FALSE;
  else
    TAV_FAILED(hr);
  TAV_NOTE(": <Modified=", *Modified, ">");
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::get_Active(VARIANT_BOOL* Active) {
  TAV_TRACE("KitDocument.get_Active", "");
  if (!Active) return E_POINTER;
  DM::IP<DM::IDMDocument> document = HubDocument();
  LONG flag = 0;
  const HRESULT hr = document ? document->GetActive(&flag) : E_FAIL;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Active = flag ? VARIANT_TRUE : VARIANT_FALSE;
  TAV_RECORD(morlisk::kInformation, "CKitDocument.get_Active, Active =  ", *Active);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::put_Active(VARIANT_BOOL Active) {
  TAV_TRACE("KitDocument.put_Active", "bActive=%d", Active);
  DM::IP<DM::IDMDocument> document = HubDocument();
  // Starts at 1, so the change counts as refused only when the hub writes 0.
  LONG done = 1;
  // Only VARIANT_TRUE, which is -1, asks for activation; any other value, 1 included, asks for the
  // opposite.
  HRESULT hr = document ? document->SetActive(Active == VARIANT_TRUE, &done) : E_FAIL;
  if (SUCCEEDED(hr) && !done) hr = E_ACCESSDENIED;  // the hub refused the change
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::EnableUIMode(VARIANT_BOOL Enable) {
  TAV_TRACE("KitDocument.EnableUIMode", "bEnable=%d", Enable);
  DM::IP<DM::IDMDocument> document = HubDocument();
  const HRESULT hr = document ? document->EnableUIMode(Enable == VARIANT_TRUE) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// State kept in the environment's parameters.

STDMETHODIMP CKitDocument::put_UILang(LANGUAGES Lang) {
  TAV_TRACE("KitDocument.put_UILang", "eUILang=%d", Lang);
  const LONG language = Lang;
  DM::IP<DM::IParams> params;
  HRESULT hr = EnvironmentParams(params);
  // The comparison is with S_OK exactly, so a success code such as S_FALSE from AddParam also
  // leads on to SetParam. Stage 3 has normally added "uilang" already.
  if (SUCCEEDED(hr) && params->AddParam("uilang", language) != S_OK) hr = params->SetParam("uilang", language);
  // Listeners are told only once the parameter holds the new language.
  if (SUCCEEDED(hr)) SendDocChangeEvent(kChangeUILang);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::get_UILang(LANGUAGES* Lang) {
  TAV_TRACE("KitDocument.get_UILang", "peUILang=%p", Lang);
  if (!Lang) TAV_RETURN(E_POINTER);
  // Remains 0 unless GetParam writes to it, so a failure hands out 0 together with its error code.
  LONG value = 0;
  DM::IP<DM::IParams> params;
  HRESULT hr = EnvironmentParams(params);
  if (SUCCEEDED(hr)) hr = params->GetParam("uilang", &value);
  *Lang = static_cast<LANGUAGES>(value);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::put_WindowHandle(LONG_PTR Property) {
  TAV_TRACE("KitDocument.put_WindowHandle", "Property=0x%x", Property);
  HWND window = reinterpret_cast<HWND>(Property);
  // Null is accepted and clears the window; any other value must name an existing window, and a
  // refused one changes nothing.
  if (window && !IsWindow(window)) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  m_hWnd = Property;
  DM::IP<DM::IParams> params;
  HRESULT hr = EnvironmentParams(params);
  // SetParam is enough here, because stage 3 adds "uapphwnd" even when there is no window.
  if (SUCCEEDED(hr)) hr = params->SetParam("uapphwnd", window);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::get_WindowHandle(LONG_PTR* Property) {
  TAV_TRACE("KitDocument.get_WindowHandle", "Property=0x%x", Property);
  if (!Property) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Property = m_hWnd;
  TAV_EXIT(S_OK);
}

// ---------------------------------------------------------------------------
// _IPrivateDocument.

STDMETHODIMP CKitDocument::get_DMPtr(IUnknown** Unknown) {
  if (!Unknown) {
    TAV_RECORD(morlisk::kError, "KitDocument.get_DMPtr: invalid parameter!");
    return E_POINTER;
  }
  *Unknown = m_Environment ? static_cast<IUnknown*>(m_Environment.get()) : m_Environment.raw();
  // The pointer goes out with a reference of its own, which the caller has to release.
  if (*Unknown) {
    (*Unknown)->AddRef();
    return S_OK;
  }
  TAV_RECORD(morlisk::kError, "KitDocument.get_DMPtr: DMPtr value is NULL!");
  return Error(E_NOINTERFACE);
}

STDMETHODIMP CKitDocument::get_DOCPtr(IUnknown** Unknown) {
  if (!Unknown) {
    TAV_RECORD(morlisk::kError, "KitDocument.get_DOCPtr: invalid parameter!");
    return E_POINTER;
  }
  DM::IP<DM::IDMDocument> document = HubDocument();
  *Unknown = document ? static_cast<IUnknown*>(document.get()) : document.raw();
  if (*Unknown) {
    (*Unknown)->AddRef();
    return S_OK;
  }
  TAV_RECORD(morlisk::kError, "KitDocument.get_DOCPtr: DOCPtr value is NULL!");
  return Error(E_NOINTERFACE);
}

STDMETHODIMP CKitDocument::get_SessionID(LONG* SessionID) {
  TAV_TRACE("KitDocument.get_SessionID", "Property=0x%x", SessionID);
  if (!SessionID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *SessionID = m_SessionID;
  TAV_NOTE(": <Property = ", *SessionID, ">");
  TAV_EXIT(S_OK);
}

STDMETHODIMP CKitDocument::DuskAdvise(VARIANT Events, IDuskAdvise* Advise, LONG* Cookie) {
  TAV_TRACE("KitDocument.DuskAdvise", "");
  // Held for the whole call, so the cookie, the registration and the map entry appear as one step
  // to DuskUnadvise and Close.
  ObjectLock lock(this);
  HRESULT hr = !Advise ? E_INVALIDARG : !Cookie ? E_POINTER : S_OK;
  ATL::CComPtr<IDuskAdvise> sink;
  // This only checks that the sink supports the interface. The relay keeps Advise as a plain
  // IUnknown and asks for IDuskAdvise again at each event.
  if (SUCCEEDED(hr)) hr = Advise->QueryInterface(IID_IDuskAdvise, reinterpret_cast<void**>(&sink));
  if (SUCCEEDED(hr)) {
    *Cookie = ++m_nLastCookie;  // used up even when a later step fails
    auto relay = std::unique_ptr<CDMEventHandler>(new (std::nothrow) CDMEventHandler);
    hr = relay ? relay->Register(this, m_Environment.get(), Advise, Events, *Cookie) : E_OUTOFMEMORY;
    // Only a registered relay enters the map; one whose registration failed is destroyed at the
    // end of this block.
    if (SUCCEEDED(hr)) m_AdviseSinks.emplace(*Cookie, std::move(relay));
  }
  if (FAILED(hr)) TAV_ERROR(" failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::DuskUnadvise(LONG Cookie) {
  TAV_TRACE("KitDocument.DuskUnadvise", "");
  std::unique_ptr<CDMEventHandler> relay;
  {
    ObjectLock lock(this);
    auto it = m_AdviseSinks.find(Cookie);
    // An unknown cookie, or one already used for an unadvise, is ignored and the answer is still
    // S_OK.
    if (it != m_AdviseSinks.end()) {
      relay = std::move(it->second);
      m_AdviseSinks.erase(it);
    }
  }
  relay.reset();  // outside the lock: its release waits for deliveries running
  TAV_EXIT(S_OK);
}

STDMETHODIMP CKitDocument::SendDocChangeEvent(LONG Type) {
  DM::IP<DM::IDMDocument> document = HubDocument();
  // A change of any other type marks the hub document as modified first. A failure here does not
  // keep the event from being sent.
  if (Type != kChangeUILang) Error(document ? document->SetModified(1) : E_FAIL);
  DM::ICVC_Map* map = nullptr;
  DM::ICVVar* value = nullptr;
  // Names the first step that failed. Each later step runs only while this is null, and the
  // releases at the end are reached either way, with null for an object that was not made.
  const char* failure = nullptr;
  HRESULT hr = m_DLMManager->CreateInstance(DM::CLSID_Corvane, DM::IID_CVC_Map, reinterpret_cast<void**>(&map));
  if (FAILED(hr)) failure = "CreateInstance(CLSID_Corvane, IID_CVC_Map)";
  if (!failure) {
    hr = m_DLMManager->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&value));
    if (FAILED(hr)) failure = "CreateInstance(CLSID_Corvane, IID_CVVar)";
  }
  if (!failure && FAILED(hr = value->SetAsLong(Type))) failure = "function DM::ICVVar::SetAsLong";
  // The map carries a single entry; a language change, for example, arrives at the listeners as
  // "ChangeType" with the value 7.
  if (!failure && FAILED(hr = map->InsertAt("ChangeType", DM::IP<DM::ICVVar>(value), 1, 1))) failure = "function DM::ICVC_Map::InsertAt";
  if (!failure && FAILED(hr = document ? document->SendCDChangeEvent("TAVRDocument", DM::IP<DM::ICVC_Map>(map)) : E_FAIL))
    failure = "function DM::IDMDocument::SendCDChangeEvent";
  if (failure) TAV_RECORD(morlisk::kError, "KitDocument.SendDocChangeEvent: ", failure, " failed! HRESULT = ", hr);
  if (value) value->Release();
  if (map) map->Release();
  return hr;
}

// ---------------------------------------------------------------------------
// Hub events.

long CKitDocument::OnEndDocLoad(DM::IP<DM::_IDMEvent> event, const char*) {
  TAV_TRACE("KitDocument.OnEndDocLoad", "iEvent=0x%x", event.get());
  DM::IP<DM::IDMDocument> loaded = EventDocument(event);
  DM::IP<DM::IDMDocument> old = HubDocument();
  // An event without a document is ignored, and so is one that names the current document: going
  // on with that would end in closing the document still in use.
  if (!loaded || loaded.get() == old.get()) {
    TAV_ERROR(": DM::IDMDocument object is empty!");
    TAV_EXIT(0);
  }
  // The loaded document has to be tied to this object's settings collection before it becomes
  // current. If that fails, the old document stays in place.
  HRESULT hr = loaded->SetSessionId(m_SessionID);
  if (FAILED(hr)) {
    TAV_ERROR(": function DM::IDMDocument::SetSessionId failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  {
    ObjectLock lock(this);
    // Read again under the lock, so that the document closed below is the one this assignment
    // replaces.
    old = m_Document;
    m_Document = loaded;
  }
  if (old) {
    LONG active = 0;
    // The active state moves over to the loaded document before the old one is closed.
    if (SUCCEEDED(old->GetActive(&active))) loaded->SetActive(active != 0, nullptr);
    // Closing after the swap matters: OnEndDocClose then sees a document other than the current
    // one and reports a changed working file, not a closed document.
    old->Close(1);
  }
  // Points "wfdoc" at the loaded document; until this call the parameter still refers to the old
  // one.
  hr = SetCurrentDocument();
  if (FAILED(hr)) TAV_ERROR(": SetCurrentDocument failed! HRESULT = ", hr);
  // The engine settings, name maps and selections kept in the file; a part that cannot be
  // read is recorded and the rest still read.
  const HRESULT engine = LoadEngineSettings();
  if (FAILED(engine)) TAV_ERROR(": LoadEngineSettings failed! HRESULT = ", engine);
  const HRESULT mapped = LoadMappedSettings();
  if (FAILED(mapped)) TAV_ERROR(": LoadMappedSettings failed! HRESULT = ", mapped);
  const HRESULT misc = LoadMiscSettings();
  if (FAILED(misc)) TAV_ERROR(": LoadMiscSettings failed! HRESULT = ", misc);
  // Fired after the settings are read, so a sink that queries the document here finds the loaded
  // values.
  CProxyIDocumentEvents<CKitDocument>::Fire_DocumentLoaded(Face(), m_UniqueID);
  CProxyDDocumentEvents<CKitDocument>::Fire_DocumentLoaded(Face(), m_UniqueID);
  BSTR title = nullptr;
  get_Title(&title);
  // A null title has length 0, so a document without a title takes the second branch.
  if (SysStringLen(title) > 0) {
    FireTitleChanged(title);
  } else {
    ATL::CComBSTR last;
    {
      ObjectLock lock(this);
      last = m_bstrTitle;
    }
    // put_Title stores the remembered title in the loaded document and fires the change itself, so
    // each branch announces the title once. The copy was made in a scope of its own because
    // put_Title takes the lock again.
    put_Title(last);
  }
  SysFreeString(title);
  // The hub gets the result of the selections; failures of the other two parts are only recorded.
  TAV_RETURN(misc);
}

// Before the hub writes the file: the file name as the string data "Title", the name maps,
// the engine settings and the selections.
long CKitDocument::OnBeginDocSave(DM::IP<DM::_IDMEvent> event, const char*) {
  TAV_TRACE("KitDocument.OnBeginDocSave", "iEvent=0x%x", event.get());
  BSTR file = nullptr;
  // A missing "FileName" is no error: the text is then null and the save goes on. Only a failed
  // allocation ends the handler here.
  if (!EventText(event, "FileName", file)) TAV_RETURN(E_OUTOFMEMORY);
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = file;
  ATL::CComBSTR title(u"Title");
  // The result is not used, so a title that cannot be stored does not hold up the settings. The
  // variant borrows the string, which is freed once, just below.
  CDSetData(CD_STRDATA, title, name);
  SysFreeString(file);
  HRESULT hr = SaveMappedSettings();
  // The three parts are saved in sequence, and the first failure skips the rest and is returned to
  // the hub.
  if (SUCCEEDED(hr)) hr = SaveEngineSettings();
  if (SUCCEEDED(hr)) hr = SaveMiscSettings();
  TAV_RETURN(hr);
}

long CKitDocument::OnEndDocSave(DM::IP<DM::_IDMEvent> event, const char*) {
  TAV_TRACE("KitDocument.OnEndDocSave", "pEvent=0x%x", event.get());
  CProxyIDocumentEvents<CKitDocument>::Fire_DocumentSaved(Face(), m_UniqueID);
  CProxyDDocumentEvents<CKitDocument>::Fire_DocumentSaved(Face(), m_UniqueID);
  BSTR title = nullptr;
  // The title is read from the hub document again, so listeners hear its state after the save.
  get_Title(&title);
  FireTitleChanged(title);
  SysFreeString(title);
  return 0;
}

long CKitDocument::OnEndDocClose(DM::IP<DM::_IDMEvent> event, const char*) {
  TAV_TRACE("KitDocument.OnEndDocClose", "iEvent=0x%x", event.get());
  DM::IP<DM::IDMDocument> closed = EventDocument(event);
  DM::IP<DM::IDMDocument> current = HubDocument();
  _IPrivateDocuments* documents = Collection();
  // Equal pointers mean that this object's own hub document has closed. Two empty pointers also
  // compare equal.
  if (closed.get() == current.get()) {
    CProxyIDocumentEvents<CKitDocument>::Fire_DocumentClosed(Face(), m_UniqueID);
    CProxyDDocumentEvents<CKitDocument>::Fire_DocumentClosed(Face(), m_UniqueID);
    if (documents) documents->DocumentClosed(Face(), m_UniqueID);
  } else if (closed && documents) {
    // Another hub document of the environment closed (the one a load replaced): the
    // document's working file changed.
    DM::IP<DM::ICVVar> value;
    // Both start as null, so the frees below are valid however far the chain of calls got. The
    // collection is told only when the old and the new name are both non-empty.
    BSTR before = nullptr, now = nullptr;
    if (SUCCEEDED(closed->GetWorkingFileName(&value, 0)) && SUCCEEDED(TextOf(value, before)) &&
        SysStringLen(before) > 0 && SUCCEEDED(get_WorkingFileName(&now)) && SysStringLen(now) > 0)
      documents->DocumentChanged(Face(), m_UniqueID, before, now);
    SysFreeString(before);
    SysFreeString(now);
  }
  if (documents) documents->Release();
  return 0;
}

long CKitDocument::OnThumbImgChanged(DM::IP<DM::_IDMEvent> event, const char*) {
  TAV_TRACE("KitDocument.OnThumbImgChanged", "iEvent=0x%x", event.get());
  // Values missing from the event are passed on to the sinks as 0.
  const LONG width = EventLong(event, "ThumbImgWidth", 0);
  const LONG height = EventLong(event, "ThumbImgHeight", 0);
  const auto color = static_cast<OLE_COLOR>(EventLong(event, "ThumbImgBGColor", 0));
  CProxyIDocumentEvents<CKitDocument>::Fire_ThumbnailsChanged(Face(), m_UniqueID, width, height, color);
  CProxyDDocumentEvents<CKitDocument>::Fire_ThumbnailsChanged(Face(), m_UniqueID, width, height, color);
  return 0;
}

long CKitDocument::OnStatisticsChanged(DM::IP<DM::_IDMEvent> event, const char*) {
  TAV_TRACE("KitDocument.OnStatisticsChanged", "iEvent=0x%x", event.get());
  // An event without "Index" also reads as -1 and so counts as a change of the whole document.
  if (EventLong(event, "Index", -1) == -1) {  // any other index is one page's
    CProxyIDocumentEvents<CKitDocument>::Fire_StatisticsChanged(Face(), m_UniqueID);
    CProxyDDocumentEvents<CKitDocument>::Fire_StatisticsChanged(Face(), m_UniqueID);
  }
  return 0;
}

long CKitDocument::OnZoneCheckCallback(DM::IP<DM::_IDMEvent> event, const char*) {
  TAV_TRACE("KitDocument.OnZoneCheckCallback", "pEvent=0x%x", event.get());
  const LONG page = EventLong(event, "Index", -1);
  const LONG zone = EventLong(event, "ZoneIndex", -1);
  BSTR word = nullptr;
  if (!EventText(event, "CheckWord", word)) TAV_EXIT(E_OUTOFMEMORY);
  // This is the answer when no sink gives one. Both proxies receive the same variable, so the
  // second can overwrite what the first obtained.
  CHECKWORDRETURNCODE opinion = CW_UNRESOLVED;
  CProxyIDocumentCheckEvents<CKitDocument>::Fire_Check(Face(), page, zone, word, &opinion);
  CProxyDDocumentCheckEvents<CKitDocument>::Fire_Check(Face(), page, zone, word, &opinion);
  // The answer goes back unchecked; without a "CheckOpinion" value it is dropped.
  if (DM::IP<DM::ICVVar> answer = EventValue(event, "CheckOpinion")) answer->SetAsLong(opinion);
  SysFreeString(word);
  TAV_EXIT(0);
}

// A sink that leaves anything but VARIANT_TRUE stops the workflow through the document's
// workflow handler (when it cannot be had the workflow goes on).
long CKitDocument::OnPageProcFinished(DM::IP<DM::_IDMEvent> event, const char*) {
  TAV_TRACE("KitDocument.OnPageProcFinished", "iEvent=0x%x", event.get());
  // Starts as true, so the workflow continues when no sink is connected.
  VARIANT_BOOL goOn = VARIANT_TRUE;
  CProxyIDocumentEvents<CKitDocument>::Fire_CanContinue(Face(), m_UniqueID, &goOn);
  CProxyDDocumentEvents<CKitDocument>::Fire_CanContinue(Face(), m_UniqueID, &goOn);
  // Anything but exactly VARIANT_TRUE stops the run at the next page.
  ATL::CComPtr<IWFHandler> handler;
  if (goOn != VARIANT_TRUE && SUCCEEDED(QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler))))
    handler->StopWorkflow();
  TAV_EXIT(0);
}

long CKitDocument::OnEnterUIModeWaiting(DM::IP<DM::_IDMEvent>, const char*) {
  // The UI mode handlers and OnActiveDocChanged inform the collection alone and fire no connection
  // point event; without a collection there is nobody to tell.
  if (_IPrivateDocuments* documents = Collection()) {
    documents->WaitForUIMode(Face(), m_UniqueID);
    documents->Release();
  }
  return 0;
}

long CKitDocument::OnEnterUIModeProcBegin(DM::IP<DM::_IDMEvent> event, const char*) {
  // Stays false when there is no collection, so entering the mode is then not stopped.
  VARIANT_BOOL stop = VARIANT_FALSE;
  if (_IPrivateDocuments* documents = Collection()) {
    documents->EnterUIMode(Face(), m_UniqueID, &stop);
    documents->Release();
  }
  if (DM::IP<DM::ICVVar> answer = EventValue(event, "EnterUIModeStop")) {
    // Only an exact VARIANT_TRUE from the collection counts as a request to stop.
    answer->SetAsBool(stop == VARIANT_TRUE);
    DM::IP<DM::ICVVar> written = answer;
    event->GetParamForWrite("EnterUIModeStop", &written);
  }
  return 0;
}

long CKitDocument::OnEnterUIModeProcEnd(DM::IP<DM::_IDMEvent>, const char*) {
  if (_IPrivateDocuments* documents = Collection()) {
    documents->LeaveUIMode(Face(), m_UniqueID);
    documents->Release();
  }
  return 0;
}

long CKitDocument::OnActiveDocChanged(DM::IP<DM::_IDMEvent>, const char*) {
  if (_IPrivateDocuments* documents = Collection()) {
    documents->DocumentActivated(Face(), m_UniqueID);
    documents->Release();
  }
  return 0;
}
