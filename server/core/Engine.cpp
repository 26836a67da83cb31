/*
 * Implements the engine's root COM object, which starts and stops the hub library and the
 * recognition engine and gives clients their settings, collections and events. Init loads the hub,
 * fills its parameters, starts the engine and then registers for notifications; Stop takes the hub
 * down before the engine. Methods that need a running engine ask IsInitialized first. Child
 * collections are kept in fields that the interface map fills on request, and setters such as
 * put_TimeOut pass changes on to children that already exist. Module and help notifications leave
 * through both event proxies.
 */
#include "Engine.h"

#include <cstring>
#include <string>

#include "Brellham.h"
#include "FuncTrace.h"
#include "HelpMaps.h"
#include "Pellwick.h"
#include "Quenbase.h"
#include "TearOffObject.h"
#include "../workflow/WFHandler.h"

namespace {

constexpr LONG kVersion = 1920;
constexpr int kPathChars = 520;
constexpr int kXocrModule = 22;  // INFO_XOCR

// Remembered folders by DIALOG_FOLDER; 9 and 10 share the keys of 0 and 1.
constexpr const char* kFolderKeys[] = {
    "Tavrelix.Document.Folder.DocOpen",        "Tavrelix.Document.Folder.DocSave",
    "Tavrelix.Document.Folder.LoadImage",      "Tavrelix.Document.Folder.ConvertResults",
    "Tavrelix.App.Folder.PreprocTemplate",     "Tavrelix.App.Folder.ZoneTemplate",
    "Tavrelix.App.Folder.UserDict",            "Tavrelix.App.Folder.TrainingData",
    "Tavrelix.App.Folder.Workflows",           "Tavrelix.Document.Folder.DocOpen",
    "Tavrelix.Document.Folder.DocSave",
};

// A new BSTR of narrow text in the ANSI code page (null text counts as empty).
BSTR NarrowToBstr(const char* text) {
  // The caller owns the string and must free it with SysFreeString, as OnModuleLoadHelper does.
  return SysAllocString(tav::ToUtf16(text ? text : "").c_str());
}

}  // namespace

// Ties each hub event name to the member that handles it. The table is handed to Register without
// a count, and the row of nulls closes it.
const CHubEventRow<CEngine> CEngine::kHubEvents[] = {
    {"DLMManager", "LMStart", &CEngine::OnModuleLoadStart, 0, 0, 0},
    {"DLMManager", "LMReady", &CEngine::OnModuleLoadReady, 0, 0, 0},
    {"DLMManager", "UnloadModule", &CEngine::OnModuleUnload, 0, 0, 0},
    {"DLMManager", "LMFailed", &CEngine::OnModuleLoadFailed, 0, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};

// ---------------------------------------------------------------------------
// Lifetime.

CEngine::CEngine() {
  TAV_TRACE("CEngine.CEngine", "");
  TAV_INFO(" Return ", 0);
}

CEngine::~CEngine() {
  TAV_TRACE("CEngine.~CEngine", "");
  // Callbacks are cut off before anything is taken down: both registrations hold a plain pointer
  // to this object, and unregistering needs m_hub, which Stop clears.
  UnRegisterEvents();
  CNotifyHandler::GetInstance().Remove(&CEngine::HelpNotify);
  // The flag is set only after the whole start-up succeeded, so the engine library is known to be
  // running and Stop can be told so. A failed Init has already called Stop itself.
  if (IsInitialized() == S_OK) Stop(true);
  TAV_INFO(" Return ", 0);
}

HRESULT WINAPI CEngine::InternalQueryInterface(void* pThis, const ATL::_ATL_INTMAP_ENTRY* entries, REFIID iid,
                                               void** ppv) {
  using Base = ATL::CComObjectRootEx<ATL::CComMultiThreadModel>;
  // Interfaces answered without the object lock. Any interface not listed here takes the lock
  // below, including those whose map entry creates a cached child.
  static const IID* const kLockFree[] = {&IID_IUnknown,       &IID_IEngine,
                                         &IID_IDispatch,      &IID_IMarshal,
                                         &IID__IPrivateEngine, &IID_ISupportErrorInfo,
                                         &IID_IConnectionPointContainer, &IID_IProvideClassInfo2};
  for (const IID* free : kLockFree)
    if (iid == *free) return Base::InternalQueryInterface(pThis, entries, iid, ppv);
  // Held over lookup and creation together, so two threads asking for the same missing child
  // cannot both create it.
  ObjectLock lock(static_cast<CEngine*>(pThis));
  return Base::InternalQueryInterface(pThis, entries, iid, ppv);
}

HRESULT CEngine::FinalConstruct() {
  TAV_TRACE("CEngine.FinalConstruct", "");
  // The marshaler is aggregated, with this object as its controlling unknown. Other apartments of
  // the process may then call the object directly, on their own threads, which is why shared state
  // needs the lock or an atomic.
  const HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  TAV_INFO(" Return ", hr);
  return hr;
}

void CEngine::FinalRelease() {
  TAV_TRACE("Engine.FinalRelease", "");
  // The cached children do not count their owner, so the references kept here must be given up by
  // the owner. This runs before the destructor, and the children are therefore released while the
  // hub and engine libraries are still loaded.
  IUnknown** const cached[] = {&m_pDocuments,    &m_pSettingManager, &m_pConverters,           &m_pModuleInfos,
                               &m_pUILanguages,  &m_pRecognitionLanguages, &m_pSpellLanguages, &m_pBarcodeTypes,
                               &m_pVerticalDictionaries, &m_pMemoryBitmaps, &m_pImageFiles,   &m_pScanners,
                               &m_pFTM};
  for (IUnknown** field : cached) {
    // A field is null when its child was never asked for or its creation failed.
    if (*field) (*field)->Release();
    *field = nullptr;
  }
  TAV_RECORD(morlisk::kInformation, "CEngine.FinalRelease");
}

HRESULT CEngine::IsInitialized() {
  // Init stores 1 only after the hub and the engine have started, so S_OK here also means that
  // m_hub was filled.
  if (m_initialized.load() == 1) return S_OK;
  TAV_RECORD(morlisk::kError, "Engine.IsInitialized: engine isn't initialized!");
  return TAVR_E_ENGINEINITFAILED;
}

// ---------------------------------------------------------------------------
// Start-up.

STDMETHODIMP CEngine::Init(BSTR CompanyName, BSTR ProductName) {
  TAV_TRACE("Engine.Init", "CompanyName=%ws, ProductName=%ws", CompanyName, ProductName);
  // Held for the whole start-up: a second thread waits, then finds the flag set and returns
  // without starting anything again.
  ObjectLock lock(this);
  // A repeated call succeeds, but the company and product names given to it are ignored.
  if (m_initialized.load() == 1) {
    TAV_WARNING(": engine has already initialized!");
    TAV_RETURN(S_OK);
  }
  const OLECHAR* company = CompanyName ? CompanyName : u"";
  const OLECHAR* product = ProductName ? ProductName : u"";
  DM::IP<DM::IParams> params;
  // Tells Stop whether kRecInitW had succeeded when a later step failed, and so whether kRecQuit
  // is due.
  bool engineStarted = false;
  HRESULT hr = StartHubAndEngine(_tavTrace, company, product, params, engineStarted);
  if (FAILED(hr)) {
    // The parameters object comes from the hub library, so its reference must go before Stop
    // unloads that library. Released later, it would call into code that is no longer mapped.
    params.clear();
    Stop(engineStarted);
    TAV_RETURN(hr);
  }
  // A failed registration is only logged; Init still succeeds, but the module events do not
  // arrive.
  RegisterEvents();
  CNotifyHandler::GetInstance().Add(&CEngine::HelpNotify, reinterpret_cast<uint64_t>(this));
  // Set after the registrations. Until then methods on other threads that ask IsInitialized are
  // refused.
  m_initialized.store(1);
  params.clear();
  TAV_RETURN(S_OK);
}

// Runs the start-up steps in order and returns the first failure without cleaning up. Init does
// the cleaning through Stop, guided by engineStarted and by what m_hub and m_hubLibrary hold at
// that point.
HRESULT CEngine::StartHubAndEngine(const CFuncTrace& _tavTrace, const OLECHAR* company, const OLECHAR* product,
                                   DM::IP<DM::IParams>& params, bool& engineStarted) {
  OLECHAR folder[kPathChars] = {};
  RECERR rc = kRecGetDllPathW(folder, kPathChars);
  // Engine calls report failure as a negative RECERR. The value is handed on unchanged as an
  // HRESULT, whose failures are negative too.
  if (rc < 0) {
    TAV_ERROR(": function kRecGetDllPath has been failed! RECERR= ", static_cast<HRESULT>(rc));
    return rc;
  }
  HRESULT hr = LoadHub(_tavTrace, folder);
  if (FAILED(hr)) return hr;
  hr = m_hub->Init(folder);
  if (FAILED(hr)) {
    TAV_ERROR(": IDuskmere.Init has been failed! ", hr);
    return hr;
  }
  hr = m_hub->GetParams(&params);
  // A success without an object is turned into a failure, so AddHubParams can use the pointer
  // without a test of its own.
  if (SUCCEEDED(hr) && !params) hr = E_FAIL;
  if (FAILED(hr)) {
    TAV_ERROR(": IDuskmere.GetParams has been failed! ", hr);
    return hr;
  }
  hr = AddHubParams(_tavTrace, params.get(), product);
  if (FAILED(hr)) return hr;

  rc = kRecInitW(company, product);
  if (rc < 0) {
    TAV_ERROR(": function kRecInit has been failed! RECERR= ", static_cast<HRESULT>(rc));
    return rc;
  }
  kSetSID(0);
  // Set straight after kRecInitW and before the remaining steps, so that a failure in the language
  // or in CBrellham still leads to kRecQuit.
  engineStarted = true;
  hr = SetEngineUILang(0);  // English
  if (FAILED(hr)) return hr;
  return CBrellham::Initialize(company, product);
}

// Loads Duskmere.dll from the engine library's folder and takes its root object.
HRESULT CEngine::LoadHub(const CFuncTrace& _tavTrace, const OLECHAR* folder) {
  // The name is joined on without a separator, so the folder must already end with a backslash.
  const std::u16string path = std::u16string(folder) + u"Duskmere.dll";
  // With this flag the libraries that Duskmere.dll itself depends on are searched for in its own
  // folder instead of the program's. Windows requires a full path for it.
  m_hubLibrary = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m_hubLibrary) {
    TAV_ERROR(": Loading of Duskmere.dll has been failed! path=", path.c_str());
    return API_MODULELOAD_ERR;
  }
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  auto entry = reinterpret_cast<GetClassObject>(GetProcAddress(m_hubLibrary, "DllGetClassObject"));
  // From here on a failure leaves m_hubLibrary set; Stop frees it.
  if (!entry) {
    TAV_ERROR(": EXFN_DLLGETCLASSOBJECT isn't found in Duskmere.dll!");
    return API_MODULEENTRY_ERR;
  }
  m_hub.clear();
  DM::IDuskmere* hub = nullptr;
  // The entry point is called directly, without COM registration, and is asked for the hub object
  // itself rather than for a class factory.
  HRESULT hr = entry(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&hub));
  if (SUCCEEDED(hr) && !hub) hr = E_FAIL;
  if (FAILED(hr)) {
    TAV_ERROR(": Creating of Duskmere has been failed! ", hr);
    return hr;
  }
  m_hub = DM::IP<DM::IDuskmere>(hub);
  // m_hub holds its own reference, so the one returned by the entry point is dropped here.
  hub->Release();
  return S_OK;
}

HRESULT CEngine::AddHubParams(const CFuncTrace& _tavTrace, DM::IParams* params, const OLECHAR* product) {
  struct Added {
    const char* failureName;
    HRESULT hr;
  } steps[] = {
      {"DMPROP_COMMON_WFPROP_FLAGS", S_OK}, {"DMPROP_USRAPP_NAME", S_OK}, {"DMPROP_USRAPP_VER", S_OK},
      {"DMPROP_UILANG", S_OK},              {"DMPROP_CURRENT_SID", S_OK}, {"DMPROP_USRAPP_HWND", S_OK},
  };
  // Each addition runs only when the ones before it succeeded.
  int step = 0;
  auto add = [&](auto call) {
    if (step < 0) return;
    HRESULT hr = call();
    if (FAILED(hr)) {
      TAV_ERROR(": IParams.AddParam(", steps[step].failureName, ") has been failed! ", hr);
      steps[step].hr = hr;
      // The failed index is kept in a negative form that also works for index 0: 0 becomes -1 and
      // 2 becomes -3. The return below undoes it, as -1 - (-3) is 2 again.
      step = -1 - step;
      return;
    }
    ++step;
  };
  // These calls must stay in the order of the steps table, because a failure is logged under the
  // name found at the same index.
  add([&] { return params->AddParam("cwfpf", LONG{32}); });
  add([&] { return params->AddParam("uappname", product); });
  add([&] { return params->AddParam("uappver", u"16"); });
  add([&] { return params->AddParam("uilang", LONG{0}); });
  add([&] { return params->AddParam("crsid", LONG{0}); });
  // The parameter exists from the start without a window; put_WindowHandle later sets the real one
  // under the same name.
  add([&] { return params->AddParam("uapphwnd", static_cast<HWND>(nullptr)); });
  return step < 0 ? steps[-1 - step].hr : S_OK;
}

void CEngine::Stop(bool engineStarted) {
  // A run whose document went inside one of its own events still works on the engine and
  // in the hub library: it ends first.
  bool unload = true;
  // The join function is looked up by name and may be absent; unload then stays true and the
  // library is freed as usual.
  if (m_hubLibrary) {
    using JoinRuns = BOOL (*)();
    if (auto join = reinterpret_cast<JoinRuns>(GetProcAddress(m_hubLibrary, "DuskmereJoinRuns"))) unload = join() != FALSE;
  }
  if (!m_hub.empty()) {
    // The hub is shut down and its pointer cleared while the library is still loaded, since both
    // run code inside it.
    if (m_hub) m_hub->Uninit();
    m_hub.clear();
  }
  if (m_hubLibrary) {
    if (unload) FreeLibrary(m_hubLibrary);  // else the calling run still runs its code
    m_hubLibrary = nullptr;
  }
  // False when start-up failed before or in kRecInitW; there is then nothing of the engine to take
  // down.
  if (engineStarted) {
    kRecSettingDeleteUserNodes(0, 0);
    kRecQuit();
  }
}

HRESULT CEngine::SetEngineUILang(LONG language) {
  LANGUAGE_INFO info;
  // The language number is not what kRecSetUILang takes: it is first looked up, and the win member
  // of the result is passed on. A number the lookup refuses leaves the current language alone.
  RECERR rc = kRecGetLanguageInfo(language, &info);
  if (rc >= 0) rc = kRecSetUILang(info.win);
  return rc;
}

void CEngine::RegisterEvents() {
  if (m_hub.empty()) return;
  TAV_TRACE("Engine.RegisterEvents", "");
  TAV_NOTE(": REGISTER_EVENT_HANDLER");
  // The hub is given this object as a plain pointer under the name EHN_CEngine. UnRegisterEvents
  // must use the same name and must run before the object goes away.
  const HRESULT hr = CHubEventHandler<CEngine>::Register(m_hub.get(), "EHN_CEngine", this, kHubEvents);
  if (FAILED(hr)) TAV_ERROR(": REGISTER_EVENT_HANDLER failed! HRESULT = ", hr);
  _tavTrace.Exit(hr, __LINE__);
}

void CEngine::UnRegisterEvents() {
  // Without a hub, as after a failed Init, nothing is registered and there is nothing to undo.
  if (m_hub.empty()) return;
  TAV_TRACE("Engine.UnRegisterEvents", "");
  TAV_NOTE(": RELEASE_EVENT_HANDLER");
  const HRESULT hr = CHubEventHandler<CEngine>::Unregister(m_hub.get(), "EHN_CEngine");
  if (FAILED(hr)) TAV_ERROR(": RELEASE_EVENT_HANDLER failed! HRESULT = ", hr);
  _tavTrace.Exit(hr, __LINE__);
}

HRESULT CEngine::HubParams(DM::IP<DM::IParams>& params) {
  if (!m_hub) return E_FAIL;
  HRESULT hr = m_hub->GetParams(&params);
  // Callers may use params whenever the result is a success, because a null pointer is reported as
  // E_FAIL.
  return SUCCEEDED(hr) && !params ? E_FAIL : hr;
}

// T should be the type AddHubParams used for the same name: LONG for uilang, HWND for uapphwnd,
// and a pointer to wide text for uappname.
template <class T>
HRESULT CEngine::SetHubParam(const char* name, T value) {
  DM::IP<DM::IParams> params;
  const HRESULT hr = HubParams(params);
  return SUCCEEDED(hr) ? params->SetParam(name, value) : hr;
}

HRESULT CEngine::CheckReady(const CFuncTrace& _tavTrace, const void* out) {
  // The start-up error wins over the null pointer: before Init the caller gets
  // TAVR_E_ENGINEINITFAILED even when out is null.
  const HRESULT hr = IsInitialized();
  if (FAILED(hr) || out) return hr;
  TAV_INVALID_POINTER();
  return E_POINTER;
}

HRESULT CEngine::FolderKeyOf(const CFuncTrace& _tavTrace, DIALOG_FOLDER type, const char*& key) {
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) return hr;
  // Made unsigned so that one comparison covers both ends: a type of -1 becomes 4294967295 and is
  // refused just like 11, the first number past the table.
  const auto index = static_cast<uint32_t>(type);
  if (index < std::size(kFolderKeys)) {
    key = kFolderKeys[index];
    return S_OK;
  }
  TAV_ERROR(": Type parameter is invalid!");
  return E_INVALIDARG;
}

// Returns rc as it came, so an engine call can be wrapped where it is made; a failure is logged
// with the function's name on the way.
HRESULT CEngine::EngineResult(const CFuncTrace& _tavTrace, const char* function, HRESULT rc) {
  if (FAILED(rc)) TAV_ENGINE_FAILED(function, rc);
  return rc;
}

// ---------------------------------------------------------------------------
// Simple values.

STDMETHODIMP CEngine::get_Version(LONG* Ver) {
  TAV_TRACE("Engine.get_Version", "Ver=0x%x", Ver);
  // There is no IsInitialized test, so the version can be read before Init.
  if (!Ver) {
    TAV_INVALID_POINTER();
    TAV_RETURN(E_POINTER);
  }
  *Ver = kVersion;
  TAV_VALUE("Ver", *Ver);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CEngine::put_WindowHandle(LONG_PTR Handle) {
  TAV_TRACE("Engine.put_WindowHandle", "Handle=0x%x", Handle);
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  HWND window = reinterpret_cast<HWND>(Handle);
  // A null handle is accepted and takes the stored window away; any other value must name an
  // existing window at the time of the call.
  if (window && !IsWindow(window)) TAV_RETURN(E_INVALIDARG);
  TAV_RETURN(SetHubParam("uapphwnd", window));
}

STDMETHODIMP CEngine::get_WindowHandle(LONG_PTR* Handle) {
  TAV_TRACE("Engine.get_WindowHandle", "Handle=0x%x", Handle);
  HRESULT hr = CheckReady(_tavTrace, Handle);
  if (FAILED(hr)) TAV_RETURN(hr);
  DM::IP<DM::IParams> params;
  hr = HubParams(params);
  if (FAILED(hr)) TAV_RETURN(hr);
  HWND window = nullptr;
  // If the parameter cannot be read, *Handle becomes 0 and the error is still returned.
  hr = params->GetParam("uapphwnd", &window);
  *Handle = SUCCEEDED(hr) ? reinterpret_cast<LONG_PTR>(window) : 0;
  TAV_VALUE("Handle", *Handle);
  TAV_RETURN(hr);
}

STDMETHODIMP CEngine::put_ProductName(BSTR Name) {
  TAV_TRACE("Engine.put_ProductName", "Name=%ws", Name);
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(SetHubParam("uappname", static_cast<const OLECHAR*>(Name ? Name : u"")));
}

STDMETHODIMP CEngine::get_ProductName(BSTR* Name) {
  TAV_TRACE("Engine.get_ProductName", "Name=0x%x", Name);
  HRESULT hr = CheckReady(_tavTrace, Name);
  if (FAILED(hr)) TAV_RETURN(hr);
  *Name = nullptr;
  // *Name was set to null above, so the caller does not see an old pointer when the hub cannot be
  // reached.
  DM::IP<DM::IParams> params;
  hr = HubParams(params);
  if (FAILED(hr)) TAV_RETURN(hr);
  BSTR value = nullptr;
  if (FAILED(params->GetParam("uappname", &value))) value = nullptr;  // a missing name reads as null
  *Name = value;
  TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(S_OK);
}

STDMETHODIMP CEngine::get_TimeOut(LONG* Milliseconds) {
  TAV_TRACE("Engine.get_TimeOut", "Milliseconds=0x%x", Milliseconds);
  HRESULT hr = CheckReady(_tavTrace, Milliseconds);
  if (FAILED(hr)) TAV_RETURN(hr);
  // The engine writes an int, so it gets a local one; *Milliseconds changes only on success.
  int value = 0;
  hr = EngineResult(_tavTrace, "kRecGetTimeOut", kRecGetTimeOut(0, &value));
  if (FAILED(hr)) TAV_RETURN(hr);
  *Milliseconds = value;
  TAV_VALUE("Milliseconds", *Milliseconds);
  TAV_RETURN(hr);
}

// The engine library first; then each child that keeps a time-out of its own (the
// Documents, ImageFiles and SettingManager collections, in this order, once they exist),
// each only while everything before succeeded.
STDMETHODIMP CEngine::put_TimeOut(LONG Milliseconds) {
  TAV_TRACE("Engine.put_TimeOut", "Milliseconds=%i", Milliseconds);
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  hr = EngineResult(_tavTrace, "kRecSetTimeOut", kRecSetTimeOut(0, Milliseconds));
  if (FAILED(hr)) TAV_RETURN(hr);
  _IPrivateDocuments* documents = nullptr;
  // A collection that was never made gives S_FALSE and a null pointer. That is not a failure, so
  // the next child still gets its turn.
  hr = CachedChild(m_pDocuments, IID__IPrivateDocuments, &documents);
  // The pointer is tested rather than hr: a failed query also leaves it null, and its error then
  // ends the method below.
  if (documents) {
    hr = documents->put_TimeOut(Milliseconds);
    documents->Release();
  }
  if (FAILED(hr)) TAV_RETURN(hr);
  _IPrivateImageFiles* imageFiles = nullptr;
  hr = CachedChild(m_pImageFiles, IID__IPrivateImageFiles, &imageFiles);
  if (imageFiles) {
    hr = imageFiles->put_TimeOut(Milliseconds);
    imageFiles->Release();
  }
  if (FAILED(hr)) TAV_RETURN(hr);
  _IPrivateSettingManager* settings = nullptr;
  hr = CachedChild(m_pSettingManager, IID__IPrivateSettingManager, &settings);
  if (settings) {
    hr = settings->put_TimeOut(Milliseconds);
    settings->Release();
  }
  // Hides the S_FALSE that a missing SettingManager leaves in hr, so the caller sees plain S_OK.
  TAV_RETURN(FAILED(hr) ? hr : S_OK);
}

STDMETHODIMP CEngine::get_UILang(LONG* Lang) {
  TAV_TRACE("Engine.get_UILang", "LANGUAGES=0x%x", Lang);
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  if (!Lang) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IParams> params;
  hr = HubParams(params);
  // The value -1 stands for no language known; the caller gets it together with the error.
  LONG value = -1;
  if (SUCCEEDED(hr)) hr = params->GetParam("uilang", &value);
  *Lang = SUCCEEDED(hr) ? value : -1;
  TAV_RETURN(hr);
}

// The hub parameter, then the children that follow the language (the Documents and
// Converters collections, once they exist), then the
// engine library; after a failure the engine falls back once to English, whose own result
// is not used.
STDMETHODIMP CEngine::put_UILang(LONG Lang) {
  TAV_TRACE("Engine.put_UILang", "LANGUAGES=%i", Lang);
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  hr = SetHubParam("uilang", Lang);
  if (SUCCEEDED(hr)) {
    _IPrivateDocuments* documents = nullptr;
    // S_FALSE for a collection not made yet passes the SUCCEEDED tests, so the change goes on to
    // the next step.
    hr = CachedChild(m_pDocuments, IID__IPrivateDocuments, &documents);
    if (documents) {
      hr = documents->put_UILang(Lang);
      documents->Release();
    }
  }
  if (SUCCEEDED(hr)) {
    _IPrivateConverters* converters = nullptr;
    hr = CachedChild(m_pConverters, IID__IPrivateConverters, &converters);
    if (converters) {
      hr = converters->put_UILang(Lang);
      converters->Release();
    }
  }
  // The engine library comes last, and its result replaces any S_FALSE left by a missing child.
  if (SUCCEEDED(hr)) hr = SetEngineUILang(Lang);
  // One fallback, to English: the call made for it does not fall back again. (No
  // thread-local guard: the module keeps no thread-local state.)
  if (FAILED(hr) && Lang != 0) put_UILang(0);
  TAV_RETURN(hr);
}

STDMETHODIMP CEngine::get_ProcessID(LONG* PID) {
  TAV_TRACE("Engine.get_ProcessID", "pPID=0x%x", PID);
  if (!PID) {
    TAV_ERROR(" has been failed: NULL POINTER in out parameter");
    TAV_RETURN(E_POINTER);
  }
  *PID = static_cast<LONG>(GetCurrentProcessId());
  TAV_VALUE("PID", *PID);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CEngine::IsMultiPageFormat(LONG ImgFileFormat, VARIANT_BOOL* Enabled) {
  TAV_TRACE("Engine.IsMultiPageFormat", "ImgFileFormat=%i, Enabled=0x%x", ImgFileFormat, Enabled);
  HRESULT hr = CheckReady(_tavTrace, Enabled);
  if (FAILED(hr)) TAV_RETURN(hr);
  // The engine answers with an int, while automation expects VARIANT_TRUE, which is -1, so the
  // flag is translated and not copied.
  int flag = 0;
  hr = EngineResult(_tavTrace, "kRecIsMultipageImgFileFormat", kRecIsMultipageImgFileFormat(ImgFileFormat, &flag));
  if (FAILED(hr)) TAV_RETURN(hr);
  *Enabled = flag ? VARIANT_TRUE : VARIANT_FALSE;
  TAV_NOTE(": <Enabled=", *Enabled, ">");
  TAV_RETURN(hr);
}

STDMETHODIMP CEngine::GetErrorInfo(LONG Error, BSTR* Name, BSTR* Description) {
  TAV_TRACE("Engine.GetErrorInfo", "lError=%i, pstrName=0x%x, pstrDescription=0x%x", Error, Name, Description);
  // Only Description is checked here, and Name goes on as given. There is no IsInitialized test,
  // so the text for an error from a failed Init can still be asked for.
  if (!Description) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Description = GetEngineErrorText(Error, Name);
  TAV_RETURN(S_OK);
}

// ---------------------------------------------------------------------------
// Remembered folders.

STDMETHODIMP CEngine::SetDialogFolderPath(DIALOG_FOLDER Type, BSTR Path) {
  TAV_TRACE("Engine.put_DialogFolderPath", "DIALOG_FOLDER=%i, Path=%ws", Type, Path);
  const char* key = nullptr;
  const HRESULT hr = FolderKeyOf(_tavTrace, Type, key);
  if (FAILED(hr)) TAV_RETURN(hr);
  // A null path is stored as an empty string.
  ATL::CComVariant value(Path ? Path : u"");
  TAV_RETURN(CBrellham::Set(CBrellham::kUserScope, key, value));
}

STDMETHODIMP CEngine::GetDialogFolderPath(DIALOG_FOLDER Type, BSTR* Path) {
  TAV_TRACE("Engine.get_DialogFolderPath", "DIALOG_FOLDER=%i, Path=0x%x", Type, Path);
  if (!Path) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Path = nullptr;
  const char* key = nullptr;
  HRESULT hr = FolderKeyOf(_tavTrace, Type, key);
  if (FAILED(hr)) TAV_RETURN(hr);
  VARIANT value;
  VariantInit(&value);
  hr = CBrellham::Get(CBrellham::kUserScope, key, false, &value);
  // A stored value of another type is not an error: *Path stays null and hr reports success.
  if (SUCCEEDED(hr) && value.vt == VT_BSTR) {
    *Path = value.bstrVal;  // ownership passes to the caller
    // Without this the VariantClear below would free the string that the caller now owns.
    value.vt = VT_EMPTY;
  }
  VariantClear(&value);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Collections of languages, dictionaries and modules, made on first request and kept.
// The recognition languages are not refused here: their creation asks the engine's
// session, which answers 0x8004C003 before Init.

template <class I>
HRESULT CEngine::CachedCollection(I** collection) {
  // The type of the pointer selects the interface, and with it the entry of the COM map that
  // creates the child or returns the kept one. InternalQueryInterface holds the lock meanwhile,
  // and the caller must release the reference it gets.
  return GetUnknown()->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(collection));
}

STDMETHODIMP CEngine::get_ModuleInfos(IModuleInfos** p) {
  TAV_TRACE("Engine.get_ModuleInfos", "LPIMODULEINFOS=0x%x", p);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(CachedCollection(p));
}

STDMETHODIMP CEngine::get_UILanguages(IUILanguages** p) {
  TAV_TRACE("Engine.get_UILanguages", "LPIUILANGUAGES=0x%x", p);
  // This getter does not ask IsInitialized, so a request before Init goes on to the interface map.
  TAV_RETURN(CachedCollection(p));
}

STDMETHODIMP CEngine::get_VerticalDictionaries(IVerticalDictionaries** p) {
  TAV_TRACE("Engine.get_VerticalDictionaries", "LPIVERTICALDICTIONARIES=0x%x", p);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(CachedCollection(p));
}

STDMETHODIMP CEngine::get_RecognitionLanguages(IRecognitionLanguages** p) {
  TAV_TRACE("Engine.get_RecognitionLanguages", "LPIRECOGNITIONLANGUAGES=0x%x", p);
  TAV_RETURN(CachedCollection(p));
}

STDMETHODIMP CEngine::get_SpellLanguages(ISpellLanguages** p) {
  TAV_TRACE("Engine.get_SpellLanguages", "LPISPELLLANGUAGES=0x%x", p);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(CachedCollection(p));
}

STDMETHODIMP CEngine::get_BarcodeTypes(IBarcodeTypes** p) {
  TAV_TRACE("Engine.get_BarcodeTypes", "LPIBARCODETYPES=0x%x", p);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(CachedCollection(p));
}

// A new manager on every request, each with a settings collection of its own.
STDMETHODIMP CEngine::get_UDManager(IUDManager** p) {
  TAV_TRACE("Engine.get_UDManager", "LPIUDMANAGER=0x%x", p);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  // This goes round the interface map and its cached fields, so the engine keeps no pointer to the
  // manager.
  TAV_RETURN(CTearOffObject<CUDManager>::CreateInstance(this, IID_IUDManager, reinterpret_cast<void**>(p)));
}

// Collections.

STDMETHODIMP CEngine::get_Documents(IDocuments** Documents) {
  TAV_TRACE("Engine.get_Documents", "LPIDOCUMENTS=0x%x", Documents);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(QueryInterface(IID_IDocuments, reinterpret_cast<void**>(Documents)));
}

STDMETHODIMP CEngine::get_Converters(IConverters** Converters) {
  TAV_TRACE("Engine.get_Converters", "LPICONVERTERS=0x%x", Converters);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(CachedCollection(Converters));
}

// ---------------------------------------------------------------------------
// Settings.

// The cached setting manager, made by the interface map on the first request.
STDMETHODIMP CEngine::get_SettingManager(ISettingManager** SettingManager) {
  TAV_TRACE("Engine.get_SettingManager", "LPISETTINGMANAGER=0x%x", SettingManager);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_ISettingManager, reinterpret_cast<void**>(SettingManager)));
}

HRESULT CEngine::RootSetting(HSETTING& root) {
  root = 0;
  const HRESULT hr = kRecSettingGetHandle(0, "", &root, nullptr);
  // A success without a handle becomes E_FAIL, so callers need only look at the result before
  // using root.
  return SUCCEEDED(hr) && !root ? E_FAIL : hr;
}

template <class I>
HRESULT CEngine::CachedChild(IUnknown* const& field, REFIID iid, I** child) {
  *child = nullptr;
  // field is passed by reference so that it is read here, under the lock that also covers the
  // creation of children. Passed by value, it would have been read too early.
  ObjectLock lock(this);
  // An existing child is only looked up, never created. The query gives the caller a reference of
  // its own, which keeps the child usable after the lock is gone.
  return field ? field->QueryInterface(iid, reinterpret_cast<void**>(child)) : S_FALSE;
}

// Every setting of collection 0 back at its default.
STDMETHODIMP CEngine::SetDefaults() {
  TAV_TRACE("Engine.SetDefaults", "");
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  HSETTING root = 0;
  hr = RootSetting(root);
  // RootSetting uses E_FAIL for a call that succeeded without giving a handle. It gets its own
  // message here, while errors from the engine are logged with the function's name below.
  if (hr == E_FAIL && !root) {
    TAV_ERROR(": function kRecSettingGetHandle has been returned with an invalid handle!");
    TAV_RETURN(hr);
  }
  if (FAILED(hr)) TAV_RETURN(EngineResult(_tavTrace, "kRecSettingGetHandle", hr));
  TAV_RETURN(EngineResult(_tavTrace, "kRecSettingSetToDefault", kRecSettingSetToDefault(0, root, 1)));
}

// The values of collection 0 that differ from their defaults, replacing the file.
STDMETHODIMP CEngine::SaveSettings(BSTR FileName) {
  TAV_TRACE("Engine.SaveSettings", "FileName=%ws", FileName);
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  HSETTING root = 0;
  hr = RootSetting(root);
  // RootSetting's handle is used only after it succeeded; otherwise no file is written and its
  // error is returned.
  if (SUCCEEDED(hr)) hr = kRecSettingSaveW(0, root, FileName, 0, 0);
  if (FAILED(hr)) TAV_ERROR(": function  failed! RECERR=", hr);
  TAV_RETURN(hr);
}

// The file's values into collection 0; then the interface language they name reaches the
// hub, the collections that follow it and the engine library.
STDMETHODIMP CEngine::LoadSettings(BSTR FileName) {
  TAV_TRACE("Engine.LoadSettings", "FileName=%ws", FileName);
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  char code[32] = {};
  int language = -1;
  hr = kRecSettingLoadW(0, FileName);
  int line = 0;
  // The line number serves the log alone; hr keeps the format error and the steps below are
  // skipped.
  if (hr == quenbase::STS_FILEFORMAT_ERR && kRecSettingGetFileErrorLine(&line) == quenbase::REC_OK && line > 0)
    TAV_ERROR(": the setting file is not valid at line ", line);
  // Loading changes only the engine's settings. The language code is therefore read back, turned
  // into a language number and sent through put_UILang, which also reaches the hub and the
  // children.
  if (SUCCEEDED(hr)) hr = kRecGetUILang(code, static_cast<int>(sizeof code));
  if (SUCCEEDED(hr)) hr = kRecFindLanguageA(code, &language);
  // If this fails, put_UILang has already tried English, but the other loaded values stay in
  // collection 0.
  if (SUCCEEDED(hr)) hr = put_UILang(language);
  if (FAILED(hr)) TAV_ERROR(": function failed! RECERR=", hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Scanners.

STDMETHODIMP CEngine::get_Scanners(IDispatch** p) {
  TAV_TRACE("Engine.get_Scanners", "LPISCANNERS=0x%x", p);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IScanners, reinterpret_cast<void**>(p)));
}

// ---------------------------------------------------------------------------
// Workflow descriptions outside any document: each call makes a workflow handler of its own,
// which lives as long as the returned face.

template <class Build>
HRESULT CEngine::NewWorkflowHandler(Build&& build) {
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) return hr;
  ATL::CComPtr<IWFHandler> handler;
  hr = CTearOffObject<CWFHandler<CEngine>>::CreateInstance(this, IID_IWFHandler, reinterpret_cast<void**>(&handler));
  // The local pointer gives up its reference on return, so the handler lives on only through what
  // build handed out. When build fails without handing anything out, the handler goes away here.
  return FAILED(hr) ? hr : build(handler.p);
}

STDMETHODIMP CEngine::GetWFFileInfo(BSTR FileName, IWFDescInfo** WFDescInfo) {
  TAV_TRACE("Engine.GetWFFileInfo", "FileName=%ws, LPIWFDESCINFO=0x%x", FileName, WFDescInfo);
  HRESULT hr = NewWorkflowHandler([&](IWFHandler* handler) { return handler->LoadWF(FileName, WFDescInfo); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CEngine::GetEmptyWFInfo(IWFDescInfo** WFDescInfo) {
  TAV_TRACE("Engine.GetEmptyWFInfo", "LPIWFDESCINFO=0x%x", WFDescInfo);
  HRESULT hr = NewWorkflowHandler([&](IWFHandler* handler) { return handler->CreateNewWF(WFDescInfo); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// _IPrivateEngine.

STDMETHODIMP CEngine::get_DMPtr(IUnknown** ppUnk) {
  TAV_TRACE("Engine.GetDMPtr", "IUnknown=0x%x", ppUnk);
  // *ppUnk is set to null before the start-up test, so a caller refused for lack of Init holds no
  // stale pointer.
  if (!ppUnk) TAV_RETURN(E_POINTER);
  *ppUnk = nullptr;
  HRESULT hr = IsInitialized();
  if (SUCCEEDED(hr)) hr = m_hub.query(IID_IUnknown, reinterpret_cast<void**>(ppUnk));
  if (FAILED(hr)) TAV_ERROR(": function m_iDuskmere.query has been failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CEngine::get_SessionID(LONG* SessionID) {
  TAV_TRACE("Engine.get_SessionID", "SessionID=0x%x", SessionID);
  if (!SessionID) {
    TAV_INVALID_POINTER();
    TAV_RETURN(E_POINTER);
  }
  *SessionID = 0;  // the engine's settings collection
  TAV_VALUE("SessionID", *SessionID);
  // The number is written in any case; before Init the caller gets it together with the error.
  TAV_RETURN(IsInitialized());
}

STDMETHODIMP CEngine::LoadThresholdFile(BSTR FileName, VARIANT_BOOL Strict, BSTR* WrongLine) {
  TAV_TRACE("Engine.LoadThresholdFile", "Filename=%ws, Strict=%i, WrongLine=0x%x", FileName, Strict, WrongLine);
  if (WrongLine) *WrongLine = nullptr;
  kRecPreloadModule(kXocrModule);
  // The length comes from SysStringLen, so FileName must be a real BSTR and not just a pointer to
  // wide text. A null name becomes an empty one.
  const std::string file = tav::ToUtf8(FileName ? std::u16string_view(FileName, SysStringLen(FileName)) : u"");
  const char* line = read_thresholds(file.c_str(), Strict != 0);
  HRESULT hr = S_OK;
  // read_thresholds can answer with the pointer value 1, which is not text and must not be read as
  // such. Real text is copied to WrongLine when the caller wants it, and hr stays S_OK unless that
  // copy fails.
  if (line && line != reinterpret_cast<const char*>(1) && WrongLine) {
    ATL::CComBSTR text(tav::ToUtf16(line).c_str());
    hr = text.CopyTo(WrongLine);
    if (FAILED(hr)) TAV_ERROR(": function CComBSTR.CopyTo has been failed! HRESULT = ", hr);
  }
  TAV_RETURN(hr);
}

STDMETHODIMP CEngine::ShowThresholdDialog(LONG_PTR hWnd) {
  TAV_TRACE("Engine.ShowThresholdDialog", "");
  HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  LONG_PTR window = hWnd;
  // Without a window from the caller, the one stored by put_WindowHandle is used. The result can
  // be ignored: on failure window remains 0 and the dialog is opened without an owner.
  if (!window) get_WindowHandle(&window);
  kRecPreloadModule(kXocrModule);
  hr = kRecShowThresholdsDialog(reinterpret_cast<HWND>(window), 0, 1);
  if (FAILED(hr)) TAV_ERROR(": function kRecShowThresholdsDialog has been failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Module-state events.

long CEngine::OnModuleLoadStart(DM::IP<DM::_IDMEvent> event, const char*) {
  return OnModuleEvent("Engine.OnModuleLoadStart", event, MODULE_START);
}
long CEngine::OnModuleLoadReady(DM::IP<DM::_IDMEvent> event, const char*) {
  return OnModuleEvent("Engine.OnModuleLoadReady", event, MODULE_OK);
}
long CEngine::OnModuleUnload(DM::IP<DM::_IDMEvent> event, const char*) {
  return OnModuleEvent("Engine.OnModuleUnload", event, MODULE_UNLOAD);
}
long CEngine::OnModuleLoadFailed(DM::IP<DM::_IDMEvent> event, const char*) {
  return OnModuleEvent("Engine.OnModuleLoadFailed", event, MODULE_INITERROR);
}

// Common to the four handlers above, which differ only in the status they pass. The hub gets 0
// whether or not the name could be read.
long CEngine::OnModuleEvent(const char* method, const DM::IP<DM::_IDMEvent>& event, MODULESTATUS status) {
  TAV_TRACE(method, "iEvent=0x%x", event.get());
  DM::IP<DM::ICVVar> value;
  const char* text = nullptr;
  // Each test relies on the one before it. An event without a readable mName is still reported,
  // with both strings empty.
  if (!event || FAILED(event->GetParam("mName", &value)) || !value || FAILED(value->GetAsStringA(&text)))
    text = nullptr;
  // text is not copied, so value has to stay alive until this call returns.
  OnModuleLoadHelper(text, status);
  TAV_EXIT(0);
}

void CEngine::OnModuleLoadHelper(const char* text, MODULESTATUS status) {
  TAV_TRACE("Engine.OnModuleLoadHelper", "paramStr=0x%x, MODULESTATUS=%i", text, status);
  const std::string_view whole(text ? text : "");
  // Splits at the last backslash and drops it: "C:\Eng\abc.dll" gives the path "C:\Eng" and the
  // module "abc.dll". Without a backslash the path is empty and the whole text is the module.
  const size_t slash = whole.rfind('\\');
  // Copied into a string because NarrowToBstr needs a closing zero, which a part of a string_view
  // does not have.
  const std::string path(slash == std::string_view::npos ? std::string_view() : whole.substr(0, slash));
  const std::string module(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
  BSTR pathText = NarrowToBstr(path.c_str());
  BSTR moduleText = NarrowToBstr(module.c_str());
  // Both proxies get the same two strings, one after the other. They still belong to this method,
  // which frees them after the second call.
  CProxyIEngineEvents<CEngine>::Fire_ModuleStateChange(pathText, moduleText, status);
  CProxyDEngineEvents<CEngine>::Fire_ModuleStateChange(pathText, moduleText, status);
  SysFreeString(pathText);
  SysFreeString(moduleText);
  TAV_INFO(" Return ", 0);
}

// ---------------------------------------------------------------------------
// Help events.

void CEngine::HelpNotify(uint64_t code, uint64_t owner, void* data) {
  // owner is the engine pointer given to Add in Init. Notifications with another code, or without
  // data, are passed over.
  if (!owner || code != pellwick::kHelpNotify || !data) return;
  const auto& request = *static_cast<const pellwick::HelpRequest*>(data);
  // A window that no longer exists, or an item of 0, which is neither a topic nor a table, ends
  // the request without an event.
  if (!IsWindow(request.window) || request.item == 0) return;

  int32_t number = 0;
  HELPTYPE type = HLPT_TOPIC;
  // The type, the map and the count start out for topic help; the context branch replaces all
  // three, and they must change together.
  const tav::help::HelpPair* map = tav::help::kTopicHelpMap;
  size_t count = tav::help::kTopicHelpCount;
  if (request.kind == pellwick::kTopicHelp) {
    // For topic help the item itself is the number, taken from its low 32 bits. For context help
    // the same field holds the address of a table.
    number = static_cast<int32_t>(request.item & 0xFFFFFFFFu);
  } else if (request.kind == pellwick::kContextHelp || request.kind == pellwick::kContextHelpAlt) {
    // A child window is known by its control id; for any other window the number is read from its
    // user data.
    const bool child = (static_cast<DWORD>(GetWindowLongW(request.window, GWL_STYLE)) & WS_CHILD) != 0;
    const int32_t control = child ? GetDlgCtrlID(request.window) : GetWindowLongW(request.window, GWLP_USERDATA);
    // The component's table ends with a control number 0; the walk is bounded by the
    // largest table there is, the engine's own.
    const auto* pairs = reinterpret_cast<const pellwick::HelpPair*>(static_cast<uintptr_t>(request.item));
    size_t i = 0;
    while (i < tav::help::kContextHelpCount && pairs[i].control != 0 && pairs[i].control != control) ++i;
    // The bound is tested first, so pairs is not read at an index beyond the last one allowed. A
    // closing 0 means that the control has no help, and no event is fired.
    if (i == tav::help::kContextHelpCount || pairs[i].control == 0) return;
    number = pairs[i].help;
    type = HLPT_CONTEXT;
    map = tav::help::kContextHelpMap;
    count = tav::help::kContextHelpCount;
  } else {
    return;
  }
  const int32_t help = tav::help::FindHelp(map, count, number);
  // -1 means that the map has no entry for the number; clients then hear nothing.
  if (help == -1) return;
  // The cast back is valid as long as the engine exists, which is why the destructor removes this
  // callback before it does anything else but unregister from the hub.
  reinterpret_cast<CEngine*>(static_cast<uintptr_t>(owner))
      ->FireHelp(static_cast<HELPCALLER>(tav::help::TranslateCaller(request.caller)), request.window, type, help);
}

void CEngine::FireHelp(HELPCALLER caller, HWND window, HELPTYPE type, LONG item) {
  const LONG_PTR handle = reinterpret_cast<LONG_PTR>(window);
  CProxyIEngineEvents<CEngine>::Fire_Help(caller, handle, type, item);
  // This interface takes the window as a LONG. On 64-bit Windows a window handle has only 32
  // significant bits, so the shortened value still names the window.
  CProxyDEngineEvents<CEngine>::Fire_Help(caller, static_cast<LONG>(handle), type, item);
}
