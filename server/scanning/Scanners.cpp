// The scanners collection.
#include "Scanners.h"

#include <cstring>
#include <vector>

#include "core/Engine.h"
#include "core/Enum.h"
#include "core/FuncTrace.h"
#include "core/HubPtr.h"
#include "Quenbase.h"
#include "Scanner.h"
#include "ScannerArgs.h"
#include "ScannerLock.h"
#include "core/TearOffObject.h"

namespace {

// Starts and stops the engine's scanning functions and hands out scanner objects by index, name,
// enumeration or current selection. A switched method packs its arguments into VARIANTs and waits
// while its worker runs on a pool thread; a worker that calls such a method again occupies a
// second pool thread meanwhile. FinalConstruct reads the session and then initializes scanning
// through InitScanning, and FinalRelease undoes this before it drains the pool. m_initialized,
// m_window and m_location record what scanning was last started with. Settings files are loaded
// and saved on the calling thread.
constexpr const char16_t kCompany[] = u"Brindlemoor";

// The engine's list of scanner names, given back when it goes.
class ScannerNames {
 public:
  ScannerNames() = default;
  ~ScannerNames() {
    if (m_block) kRecDeleteScannerNamesA(m_block);
  }
  // Not copyable, since two owners would give the same block back to the engine twice.
  ScannerNames(const ScannerNames&) = delete;
  ScannerNames& operator=(const ScannerNames&) = delete;

  HRESULT Read() { return kRecGetScannersA(0, &m_count, &m_block); }
  // The block holds the names one after another, each ended by a zero byte. With a count of 2 and
  // the bytes "A", 0, "BC", 0 the walk yields offsets 0 and 2. The pointers lead into the block,
  // so they are valid only while this object lives. Without a block the list is empty, whatever
  // the count.
  std::vector<const char*> Names() const {
    std::vector<const char*> names;
    const char* at = m_block;
    for (int i = 0; at && i < m_count; ++i, at += std::strlen(at) + 1) names.push_back(at);
    return names;
  }

 private:
  int m_count = 0;
  char* m_block = nullptr;  // null until the engine gives one
};

// The scanner's setting node in the engine's tree.
HRESULT SettingNode(const char* name, HSETTING* handle) {
  *handle = 0;
  // The first call, without a buffer, only asks for the length; the second fills the buffer. A
  // length of 12 gives a buffer of 13 bytes, one for the closing zero. A negative answer is an
  // error code and is returned as the HRESULT.
  const int length = kRecCreateScannerSettingName(name, nullptr, 0);
  if (length < 0) return length;
  std::vector<char> node(static_cast<size_t>(length) + 1, '\0');
  const int written = kRecCreateScannerSettingName(name, node.data(), length + 1);
  if (written < 0) return written;
  return kRecSettingGetHandle(0, node.data(), handle, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime.

CScanners::CScanners() {
  TAV_TRACE("CScanners.CScanners", "");
  TAV_INFO(" Return ", 0);
}

CScanners::~CScanners() {
  TAV_TRACE("CScanners.~CScanners", "");
  // Still set only if FinalRelease has not run, as that releases the marshaler and clears the
  // pointer.
  if (m_pFTM) m_pFTM->Release();
  TAV_INFO(" Return ", 0);
}

// The order matters: InitScanning, reached through put_ConfigFileLocation, already asks for the
// selected scanner, and CreateScanner gives that scanner m_session. The session must therefore be
// read first. A failure at any step is returned and makes the construction fail.
HRESULT CScanners::FinalConstruct() {
  TAV_TRACE("CScanners.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  _IPrivateEngine* engine = nullptr;
  if (SUCCEEDED(hr)) hr = m_pOwner->GetUnknown()->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  if (SUCCEEDED(hr)) {
    hr = engine->get_SessionID(&m_session);
    engine->Release();
  }
  if (SUCCEEDED(hr)) hr = put_ConfigFileLocation(SCCFG_APPDATA);
  TAV_INFO(" Return ", hr);
  return hr;
}

// ScanQuit needs a pool thread, so it runs before Drain ends the pool. Draining first would only
// make the switch start a new thread that nobody then ends here.
void CScanners::FinalRelease() {
  TAV_TRACE("CScanners.FinalRelease", "");
  Switch(this, &CScanners::ScanQuit, nullptr, 0).Run();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  CScannerThreadPool::Drain();
  TAV_INFO(" Return ", 0);
}

HRESULT CScanners::ScanQuit(VARIANT*, int, HANDLE) {
  // Quits only after a successful initialization; clearing the flag makes a repeated call do
  // nothing.
  if (m_initialized) kRecScanQuit();
  m_initialized = 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Configuration.

STDMETHODIMP CScanners::put_ConfigFileLocation(SCCFG_LOC Location) {
  TAV_TRACE("Scanners.put_ConfigFileLocation", "SCCFG_LOC=%i", Location);
  VARIANT args[1];
  tav::scan::PackIn(args[0], static_cast<LONG>(Location));
  TAV_RETURN(Switch(this, &CScanners::InitScanning, args, 1).Run());
}

// Asks the engine's hub for its parameters and reads the application's window from them. *window
// is written only on success, so a caller's initial value survives a failure.
HRESULT CScanners::ApplicationWindow(LONG_PTR* window) {
  IUnknown* raw = nullptr;
  _IPrivateEngine* engine = nullptr;
  HRESULT hr = m_pOwner->GetUnknown()->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  if (SUCCEEDED(hr)) {
    hr = engine->get_DMPtr(&raw);
    engine->Release();
  }
  if (FAILED(hr)) return hr;
  DM::IP<DM::IDuskmere> hub;
  hub = raw;
  if (raw) raw->Release();
  hr = hub.resolve();
  DM::IP<DM::IParams> params;
  if (SUCCEEDED(hr)) hr = hub->GetParams(&params);
  if (SUCCEEDED(hr) && !params) hr = E_FAIL;
  HWND handle = nullptr;
  if (SUCCEEDED(hr)) hr = params->GetParam("uapphwnd", &handle);
  if (SUCCEEDED(hr)) *window = reinterpret_cast<LONG_PTR>(handle);
  return hr;
}

HRESULT CScanners::InitScanning(VARIANT* args, int, HANDLE) {
  const LONG location = args[0].lVal;
  TAV_TRACE("Scanners.put_ConfigFileLocation", "SCCFG_LOC=%i", location);
  // Held to the end, including the get_Selected call below, which runs on another pool thread
  // while this one waits. Nothing on that path may take this object's lock, or the two threads
  // would wait for each other.
  ObjectLock lock(this);
  LONG_PTR window = 0;
  HRESULT hr = ApplicationWindow(&window);
  // Nothing changed and scanning is running. After a failed restart m_initialized is 0, so even a
  // call with the old location goes on and tries again.
  if (SUCCEEDED(hr) && window == m_window && location == m_location && m_initialized) TAV_RETURN(S_OK);
  // The location is given to the engine only at initialization, so a new one needs a quit and a
  // fresh start. A changed window alone keeps scanning running and is just stored below.
  if (SUCCEEDED(hr) && m_initialized && location != m_location) {
    kRecScanQuit();
    m_initialized = 0;
  }
  if (SUCCEEDED(hr) && !m_initialized) {
    hr = kRecScanInitW(reinterpret_cast<HWND>(window), 0, location, kCompany);
    if (SUCCEEDED(hr)) m_initialized = 1;
  }
  if (SUCCEEDED(hr)) {
    m_window = window;
    m_location = location;
    // Makes the engine choose a default scanner when none is selected.
    IScanner* selected = nullptr;
    // The result is ignored on purpose of the flow: having no scanner to select does not make the
    // initialization fail.
    get_Selected(nullptr, &selected);
    if (selected) selected->Release();
  }
  if (FAILED(hr)) TAV_ERROR(" has been failed! hr=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CScanners::get_ConfigFileLocation(SCCFG_LOC* Location) {
  TAV_TRACE("Scanners.get_ConfigFileLocation", "SCCFG_LOC=0x%x", Location);
  if (!Location) {
    TAV_RECORD(morlisk::kError, "CScanners.get_ConfigFileLocation: invalid pointer!");
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);
  *Location = static_cast<SCCFG_LOC>(m_location);
  TAV_NOTE(": <Location=", m_location, ">");
  TAV_EXIT(S_OK);
}

// ---------------------------------------------------------------------------
// Listing.

STDMETHODIMP CScanners::get_Count(LONG* Count) {
  TAV_TRACE("Scanners.get_Count", "Count=0x%x", Count);
  VARIANT args[1];
  tav::scan::PackOut(args[0], Count);
  TAV_RETURN(Switch(this, &CScanners::CountWorker, args, 1).Run());
}

// Passing no block pointer asks the engine for the number alone, so there is no list to give back.
// The output is written even when the engine call fails.
HRESULT CScanners::CountWorker(VARIANT* args, int, HANDLE) {
  LONG* out = tav::scan::Out<LONG>(args[0]);
  TAV_TRACE("Scanners.get_Count", "Count=0x%x", out);
  if (!out) TAV_RETURN(E_POINTER);
  int count = 0;
  const HRESULT hr = kRecGetScannersA(0, &count, nullptr);
  *out = count;
  if (FAILED(hr))
    TAV_ERROR(" has been failed! hr=", hr);
  else
    TAV_NOTE(": <Count=", count, ">");
  TAV_RETURN(hr);
}

// Every scanner of this collection is built here, from its name, its setting node and the
// collection's session. A name without a setting node fails before an object exists.
HRESULT CScanners::CreateScanner(const char* name, IScanner** scanner) {
  HSETTING handle = 0;
  HRESULT hr = SettingNode(name, &handle);
  if (FAILED(hr)) return hr;
  return CScanner::Create(this, name, handle, m_session, scanner);
}

STDMETHODIMP CScanners::get_Item(VARIANT Item, IScanner** Scanner) {
  TAV_TRACE("Scanners.get_Item", "Item=%i, LPISCANNER=0x%x", Item.vt, Scanner);
  VARIANT args[2];
  args[0] = Item;  // bit for bit: the worker copies it
  tav::scan::PackOut(args[1], Scanner);
  TAV_RETURN(Switch(this, &CScanners::ItemWorker, args, 2).Run());
}

HRESULT CScanners::ItemWorker(VARIANT* args, int, HANDLE) {
  IScanner** out = tav::scan::Out<IScanner*>(args[1]);
  TAV_TRACE("Scanners.get_Item", "Item=%i, LPISCANNER=0x%x", args[0].vt, out);
  if (!out) TAV_RETURN(E_POINTER);
  ATL::CComVariant item;
  // Works on a copy, since the conversion below changes the variant in place and the original
  // belongs to the caller.
  HRESULT hr = VariantCopy(&item, &args[0]);
  const bool byName = SUCCEEDED(hr) && item.vt == VT_BSTR;
  std::string wanted;
  if (byName)
    wanted = tav::ToUtf8(item.bstrVal ? item.bstrVal : u"");
  else if (SUCCEEDED(hr))
    hr = VariantChangeType(&item, &item, 0, VT_I4);
  // Must stay alive until CreateScanner has returned, because found points into its block.
  ScannerNames names;
  if (SUCCEEDED(hr)) hr = names.Read();
  if (SUCCEEDED(hr)) {
    const std::vector<const char*> list = names.Names();
    const char* found = nullptr;
    // Indexes start at 0: with two scanners 0 and 1 are valid and 2 gives DISP_E_BADINDEX. The
    // sign is tested before the cast, which would turn -1 into a huge number. A string is always
    // taken as a name, so "1" looks for a scanner called 1, not for the second one.
    if (!byName && item.lVal >= 0 && static_cast<size_t>(item.lVal) < list.size()) found = list[item.lVal];
    // Names compare without regard to ASCII case, and the first match wins.
    for (size_t i = 0; byName && !found && i < list.size(); ++i)
      if (strcasecmp(list[i], wanted.c_str()) == 0) found = list[i];
    hr = found ? CreateScanner(found, out) : DISP_E_BADINDEX;
  }
  if (FAILED(hr)) TAV_ERROR(" has been failed! hr=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CScanners::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("Scanners.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
  VARIANT args[1];
  tav::scan::PackOut(args[0], NewEnum);
  TAV_RETURN(Switch(this, &CScanners::NewEnumWorker, args, 1).Run());
}

HRESULT CScanners::NewEnumWorker(VARIANT* args, int, HANDLE) {
  IUnknown** out = tav::scan::Out<IUnknown*>(args[0]);
  TAV_TRACE("Scanners.get__NewEnum", "LPUNKNOWN=0x%x", out);
  // The output must arrive holding null; a pointer already there is refused rather than
  // overwritten and its reference lost.
  if (!out || *out) {
    TAV_ERROR(": invalid pointer!");
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = CEnum::NewEnum(out, [this](CEnum::Items& items) {
    ScannerNames names;
    names.Read();  // a failing list gives an empty enumeration
    for (const char* name : names.Names()) {
      IScanner* scanner = nullptr;
      if (FAILED(CreateScanner(name, &scanner))) continue;  // no setting node: left out
      ATL::CComVariant item;
      // Set by hand so that the variant takes over the reference from CreateScanner; assigning the
      // pointer would add a second one.
      item.vt = VT_DISPATCH;
      item.pdispVal = scanner;  // the list's one reference
      items.push_back(std::move(item));
    }
    return S_OK;
  });
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CEnum) failed! HRESULT = ", hr);
  TAV_EXIT(hr);
}

// ---------------------------------------------------------------------------
// Selection, paper sizes, the wizard.

STDMETHODIMP CScanners::GetPaperSize(RSDPP PaperFormat, LONG* Width, LONG* Height) {
  TAV_TRACE("Scanners.GetPaperSize", "RSDPP=%i, Width=0x%x, Height=0x%x", PaperFormat, Width, Height);
  VARIANT args[3];
  tav::scan::PackIn(args[0], static_cast<LONG>(PaperFormat));
  tav::scan::PackOut(args[1], Width);
  tav::scan::PackOut(args[2], Height);
  TAV_RETURN(Switch(this, &CScanners::GetPaperSizeWorker, args, 3).Run());
}

HRESULT CScanners::GetPaperSizeWorker(VARIANT* args, int, HANDLE) {
  const LONG format = args[0].lVal;
  LONG* width = tav::scan::Out<LONG>(args[1]);
  LONG* height = tav::scan::Out<LONG>(args[2]);
  TAV_TRACE("Scanners.GetPaperSize", "RSDPP=%i, Width=0x%x, Height=0x%x", format, width, height);
  // The check sits in the worker, as packing accepts null pointers. Both outputs are required, and
  // neither is touched when the engine refuses the format.
  if (!width || !height) {
    TAV_ERROR(": invalid pointer!");
    TAV_RETURN(E_POINTER);
  }
  KRECSCANSIZE size{};
  const HRESULT hr = kRecGetScanStandardPaperSize(format, &size);
  if (SUCCEEDED(hr)) {
    *width = size.width;
    *height = size.height;
    TAV_NOTE(": <PaperFormat=", format, "> <Width=", size.width, "> <Height=", size.height, ">");
  } else {
    TAV_ERROR(": function failed hr=", hr);
  }
  TAV_RETURN(hr);
}

STDMETHODIMP CScanners::get_Selected(ISettingManager* Setting, IScanner** Scanner) {
  TAV_TRACE("Scanners.get_Selected", "");
  VARIANT args[2];
  tav::scan::PackIn(args[0], Setting);
  tav::scan::PackOut(args[1], Scanner);
  TAV_RETURN(Switch(this, &CScanners::SelectedWorker, args, 2).Run());
}

// Finds the name selected in the session, creates the scanner for it, and for a session other than
// 0 replaces that scanner by a clone bound to the setting manager. Without a setting manager the
// session is 0.
HRESULT CScanners::SelectedWorker(VARIANT* args, int, HANDLE) {
  IDispatch* setting = args[0].pdispVal;
  IScanner** out = tav::scan::Out<IScanner*>(args[1]);
  TAV_TRACE("Scanners.get_Selected", "");
  if (!out) {
    TAV_RECORD(morlisk::kError, "CScanners.get_Selected: invalid pointer!");
    TAV_RETURN(E_POINTER);
  }
  LONG session = 0;
  HRESULT hr = setting ? tav::scan::SettingManagerSession(setting, &session) : S_OK;
  std::string name;
  if (SUCCEEDED(hr)) {
    // Keeps reading, choosing a default and reading again in one piece against other selection
    // changes. The scope closes before Select is called: that changes the selection on another
    // pool thread under this same lock and would wait for this thread forever.
    CScannerLock lock;
    LPCSTR selected = nullptr;
    kRecGetScannerSelectedA(session, &selected);
    if (!selected || !*selected) {
      LONG count = 0;
      // Runs on another pool thread while the selection lock is held here, so CountWorker must not
      // take that lock.
      get_Count(&count);
      if (count != 0) {
        // A null name leaves the choice to the engine; the selection is then read again to learn
        // what it chose. With no scanners this is skipped and the empty name ends in
        // E_NOINTERFACE.
        kRecSetScannerSelectedW(session, nullptr, 0);
        hr = kRecGetScannerSelectedA(session, &selected);
      }
    }
    // Copied under the lock, since the pointer is the engine's and a later selection may change
    // it.
    if (SUCCEEDED(hr) && selected && *selected) name = selected;
    if (SUCCEEDED(hr) && name.empty()) hr = E_NOINTERFACE;
  }
  if (SUCCEEDED(hr)) {
    ATL::CComVariant item(tav::ToUtf16(name).c_str());
    IScanner* scanner = nullptr;
    hr = get_Item(item, &scanner);
    if (SUCCEEDED(hr) && session == 0) {
      *out = scanner;
    } else if (SUCCEEDED(hr)) {
      // The clone is handed out only once it is selected.
      IScanner* clone = nullptr;
      hr = scanner->CloneAt(static_cast<ISettingManager*>(setting), &clone);
      // The original has served its purpose whether or not the cloning worked. In session 0 it is
      // not released, as its reference passes to the caller.
      scanner->Release();
      if (SUCCEEDED(hr)) hr = clone->Select();
      if (SUCCEEDED(hr))
        *out = clone;
      else if (clone)
        clone->Release();
    }
  }
  if (FAILED(hr)) TAV_ERROR(" has been failed! hr=", hr);
  TAV_RETURN(hr);
}

std::string CScanners::WizardName(BSTR applicationName) {
  // A BSTR is text whatever its address: nothing here is a resource number.
  return tav::ToUtf8(applicationName ? applicationName : u"");
}

STDMETHODIMP CScanners::ScannerWizard(BSTR ApplicationName, LONG_PTR hWnd, VARIANT_BOOL Asynchronously) {
  TAV_TRACE("Scanners.ScannerWizard", "ApplicationName=%ws, HWND=0x%x", ApplicationName, hWnd);
  // Falls back to the application window that InitScanning stored.
  if (!hWnd) hWnd = m_window;
  // Only VARIANT_TRUE, which is -1, selects the asynchronous way; a caller passing 1 gets the
  // synchronous one, where the wizard runs on the calling thread.
  if (Asynchronously == VARIANT_TRUE) {
    VARIANT args[3];
    tav::scan::PackIn(args[0], ApplicationName);
    tav::scan::PackHandle(args[1], hWnd);
    tav::scan::PackIn(args[2], VARIANT_BOOL{VARIANT_TRUE});
    TAV_RETURN(Switch(this, &CScanners::ScannerWizardWorker, args, 3).Run());
  }
  const HRESULT hr = kRecScannerWizardA(reinterpret_cast<HWND>(hWnd), WizardName(ApplicationName).c_str());
  IScanner* selected = nullptr;
  // Called for its effect: if the wizard left no selection, the engine picks a default before the
  // event is fired.
  get_Selected(nullptr, &selected);
  if (selected) selected->Release();
  FireWizardFinished(hr);
  if (FAILED(hr)) TAV_ERROR(": function failed hr=", hr);
  TAV_RETURN(hr);
}

HRESULT CScanners::ScannerWizardWorker(VARIANT* args, int, HANDLE done) {
  // All arguments are read before SetEvent. Afterwards the caller returns, and both its args array
  // and its string may be gone.
  const std::string name = WizardName(args[0].bstrVal);
  const HWND window = static_cast<HWND>(args[1].byref);
  const bool fire = args[2].boolVal == VARIANT_TRUE;
  TAV_TRACE("Scanners.ScannerWizard", "ApplicationName=%s, HWND=0x%x", name.c_str(), window);
  // Taken before the event is set, because the caller may drop its last reference as soon as it
  // goes on.
  GetUnknown()->AddRef();  // the collection outlives the wizard
  SetEvent(done);          // the caller goes on
  const HRESULT hr = kRecScannerWizardA(window, name.c_str());
  IScanner* selected = nullptr;
  get_Selected(nullptr, &selected);
  if (selected) selected->Release();
  if (fire) FireWizardFinished(hr);
  if (FAILED(hr)) TAV_ERROR(": function failed hr=", hr);
  // The error is set and the trace closed while the reference is still held. The Release below may
  // be the last one and destroy the collection, so no member may be used after it. FinalRelease
  // then drains the pool from this very thread, which EndThread handles by not waiting for it.
  const HRESULT result = Error(hr);
  _tavTrace.Exit(hr, __LINE__);
  GetUnknown()->Release();
  return result;
}

// ---------------------------------------------------------------------------
// Settings.

STDMETHODIMP CScanners::LoadSettings(BSTR FileName) {
  TAV_TRACE("Scanners.LoadSettings", "FileName=%ws", FileName);
  // The file is loaded into a temporary collection first, so one that cannot be read leaves the
  // engine's "Scanners" node unchanged. The temporary collection is deleted on success and failure
  // alike, and the event is fired only after the values have been copied.
  const int temporary = kRecCreateSettingsCollection(0);
  HRESULT hr = temporary > 0 ? S_OK : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = FileName ? kRecSettingLoadW(temporary, FileName) : E_INVALIDARG;
  HSETTING node = 0;
  if (SUCCEEDED(hr)) hr = kRecSettingGetHandle(0, "Scanners", &node, nullptr);
  if (SUCCEEDED(hr)) hr = kRecSettingCopyValues(node, temporary, 0, 1);
  if (temporary > 0) kRecDeleteSettingsCollection(temporary);
  if (SUCCEEDED(hr))
    FireSettingsLoaded();
  else
    TAV_ERROR(": function failed hr=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CScanners::SaveSettings(BSTR FileName) {
  TAV_TRACE("Scanners.SaveSettings", "FileName=%ws", FileName);
  HSETTING node = 0;
  HRESULT hr = kRecSettingGetHandle(0, "Scanners", &node, nullptr);
  // Saves from the "Scanners" node of collection 0, the same node LoadSettings copies into. A null
  // file name gives E_INVALIDARG.
  if (SUCCEEDED(hr)) hr = FileName ? kRecSettingSaveW(0, node, FileName, 0, 0) : E_INVALIDARG;
  if (FAILED(hr)) TAV_ERROR(": function failed hr=", hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Events.

void CScanners::FireWizardFinished(HRESULT hr) {
  // The two proxies keep separate sinks, so each event goes out twice: first to the
  // IScannersEvents sinks, then to the dispatch sinks.
  CProxyIScannersEvents<CScanners>::Fire_ScanWizardFinished(this, hr);
  CProxyDScannersEvents<CScanners>::Fire_ScanWizardFinished(this, hr);
}

void CScanners::FireSettingsLoaded() {
  CProxyIScannersEvents<CScanners>::Fire_SettingsLoaded(this);
  CProxyDScannersEvents<CScanners>::Fire_SettingsLoaded(this);
}

void CScanners::FireSelectionChanged(IScanner* scanner) {
  CProxyIScannersEvents<CScanners>::Fire_SelectionChanged(this, scanner);
  CProxyDScannersEvents<CScanners>::Fire_SelectionChanged(this, scanner);
}

// ---------------------------------------------------------------------------
// The engine and the private face.

STDMETHODIMP CScanners::get_Engine(IEngine** Engine) {
  TAV_TRACE("Scanners.get_Engine", "LPIENGINE=0x%x", Engine);
  // The controlling unknown answers for the engine's interface, and QueryInterface adds the
  // reference the caller must release.
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CScanners::get_SessionID(LONG* SessionID) {
  TAV_TRACE("CScanners.get_SessionID", "SessionID=0x%x", SessionID);
  if (!SessionID) {
    TAV_RECORD(morlisk::kError, "CScanners.get_SessionID: Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  *SessionID = m_session;
  TAV_RETURN(S_OK);
}

// Lets a scanner report that its session's selection changed; the collection only passes this on
// to its own sinks.
STDMETHODIMP CScanners::SelectionChanged(IScanner* Scanner) {
  TAV_TRACE("CScanners.SelectionChanged", "Scanner=0x%x", Scanner);
  FireSelectionChanged(Scanner);
  TAV_RETURN(S_OK);
}
