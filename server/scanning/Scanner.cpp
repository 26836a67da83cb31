// The scanner object.
#include "Scanner.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/RecordInfo.h"
#include "ScannerArgs.h"
#include "ScannerLock.h"
#include "ScannerSelection.h"
#include "Scanners.h"
#include "core/TearOffObject.h"

namespace {

using tav::scan::Out;
using tav::scan::PackHandle;
using tav::scan::PackIn;
using tav::scan::PackOut;

// SupportedPapersWorker asks for the record description of its array elements by this id; if the
// lookup fails, no array is made.
constexpr GUID kSupportedPaperRecord = tav::MakeGuid("06C1A81D-EBD5-434E-A5F5-98E22A087E24");

// Expands to the initialiser of a Member: get_Version becomes "Scanner.get_Version" for the trace,
// "get_Version" for the null-pointer message, then the trace format. The name has to be a string
// literal, because it is joined to the prefix by literal concatenation.
#define SCANNER_MEMBER(name, format) \
  { "Scanner." name, name, format }

// The members of the value families (Parts: state and paper handling, image properties).
using G = CScanner::Getter;
using S = CScanner::Setter;
using F = CScanner::Form;
// A getter row holds the names, the engine call, the form of the output, a mask and a start value.
// GetWorker applies the mask in the direct form and uses the start value in the other two. Here
// the mask 0xF0 cuts an engine answer of 0x1B3 down to 0xB0.
constexpr G kAvailableUIModes{SCANNER_MEMBER("get_AvailableUIModes", "AvailableUIModes=0x%x"), kRecGetScanStartModeCapa,
                              F::kDirect, 0xF0, 0};
// Paper sources and ADF modes come from the same engine word and are told apart by their masks. A
// capability word of 0x8315 answers 0x15 here and 0x8300 through kAvailableADFModes.
constexpr G kAvailablePaperSources{SCANNER_MEMBER("get_AvailablePaperSources", "AvailablePaperSources=0x%x"),
                                   kRecGetScanPaperSourceCapa, F::kDirect, 0x3F, 0};
constexpr G kPaperSource{SCANNER_MEMBER("get_PaperSource", "PaperSource=0x%x"), kRecGetScanPaperSource, F::kDirect,
                         0x3F, 0};
// A setter row ends with a mask and the merge flag. Merging is needed because the engine call
// replaces the whole word, in which the ADF mode sits beside the source; without it, setting one
// would wipe out the other.
constexpr S kPutPaperSource{SCANNER_MEMBER("put_PaperSource", "PaperSource=%i"), kRecSetScanPaperSource, 0x3F, true};
constexpr G kAvailableADFModes{SCANNER_MEMBER("get_AvailableADFModes", "AvailableADFModes=0x%x"),
                               kRecGetScanPaperSourceCapa, F::kDirect, 0xF300, 0};
constexpr G kADFMode{SCANNER_MEMBER("get_ADFMode", "ADFMode=0x%x"), kRecGetScanPaperSource, F::kDirect, 0x300, 0};
constexpr S kPutADFMode{SCANNER_MEMBER("put_ADFMode", "ADFMode=%i"), kRecSetScanPaperSource, 0x300, true};
constexpr G kAvailableDuplexModes{SCANNER_MEMBER("get_AvailableDuplexModes", "AvailableDuplexModes=0x%x"),
                                  kRecGetScanDuplexCapa, F::kDirect, 0, 0};
// The start value 1 is what the caller receives when the scanner cannot be selected and the engine
// is therefore not asked.
constexpr G kDuplexMode{SCANNER_MEMBER("get_DuplexMode", "DuplexMode=0x%x"), kRecGetScanDuplex, F::kCopied, 0, 1};
// A mask of 0 means no masking, so the caller's value reaches the engine unchanged.
constexpr S kPutDuplexMode{SCANNER_MEMBER("put_DuplexMode", "DuplexMode=%i"), kRecSetScanDuplex, 0, false};
constexpr G kAvailableResolutions{SCANNER_MEMBER("get_AvailableResolutions", "AvailableResolutions=0x%x"),
                                  kRecGetScanResolutionCapa, F::kDirect, 0, 0};
constexpr G kResolution{SCANNER_MEMBER("get_Resolution", "Resolution=0x%x"), kRecGetScanResolution, F::kCopied, 0, 0};
constexpr S kPutResolution{SCANNER_MEMBER("put_Resolution", "Resolution=%i"), kRecSetScanResolution, 0, false};
constexpr G kAvailableOrientations{SCANNER_MEMBER("get_AvailableOrientations", "AvailableOrientations=0x%x"),
                                   kRecGetScanOrientationCapa, F::kDirect, 0, 0};
constexpr G kOrientation{SCANNER_MEMBER("get_Orientation", "Orientation=0x%x"), kRecGetScanOrientation, F::kDirect, 0,
                         0};
constexpr S kPutOrientation{SCANNER_MEMBER("put_Orientation", "Orientation=%i"), kRecSetScanOrientation, 0, false};
// The one row of the flag form: its method hands out a VARIANT_BOOL, which is narrower than the
// int the engine fills.
constexpr G kAvailableAutoBrightness{SCANNER_MEMBER("get_AvailableAutoBrightness", "AvailableAutoBrightness=0x%x"),
                                     kRecGetScanAutoBrightnessCapa, F::kFlag, 0, 0};
constexpr G kBrightnessMax{SCANNER_MEMBER("get_BrightnessMax", "BrightnessMax=0x%x"), kRecGetScanBrightnessMaxVal,
                           F::kCopied, 0, 0};
constexpr G kBrightnessDefault{SCANNER_MEMBER("get_BrightnessDefault", "BrightnessDefault=0x%x"),
                               kRecGetScanBrightnessDefVal, F::kCopied, 0, 0};
constexpr G kContrastMax{SCANNER_MEMBER("get_ContrastMax", "ContrastMax=0x%x"), kRecGetScanContrastMaxVal, F::kCopied, 0,
                         0};
constexpr G kContrastDefault{SCANNER_MEMBER("get_ContrastDefault", "ContrastDefault=0x%x"), kRecGetScanContrastDefVal,
                             F::kCopied, 0, 0};
constexpr G kAvailableColorModes{SCANNER_MEMBER("get_AvailableColorModes", "AvailableColorModes=0x%x"),
                                 kRecGetScanBitsPerSampleCapa, F::kDirect, 0, 0};
constexpr G kColorMode{SCANNER_MEMBER("get_ColorMode", "ColorMode=0x%x"), kRecGetScanBitsPerSample, F::kDirect, 0x1FF,
                       0};
// Masked but not merged: bits outside 0x1FF are dropped and the rest replaces the engine's value,
// so 0x2FF is sent as 0xFF.
constexpr S kPutColorMode{SCANNER_MEMBER("put_ColorMode", "ColorMode=%i"), kRecSetScanBitsPerSample, 0x1FF, false};
constexpr G kAvailableDropouts{SCANNER_MEMBER("get_AvailableDropouts", "AvailableDropouts=0x%x"),
                               kRecGetScanDropoutCapa, F::kDirect, 0, 0};
constexpr G kDropout{SCANNER_MEMBER("get_Dropout", "Dropout=0x%x"), kRecGetScanDropout, F::kDirect, 0, 0};
constexpr S kPutDropout{SCANNER_MEMBER("put_Dropout", "Dropout=%i"), kRecSetScanDropout, 0, false};
constexpr G kADFStatus{SCANNER_MEMBER("get_ADFStatus", "ADFStatus=0x%x"), kRecGetScanADF, F::kDirect, 0, 0};

// Brightness and contrast rows carry two engine calls, one for percent and one for steps; the
// Percent argument of the method picks between them at run time.
constexpr CScanner::Toned kGetBrightness{SCANNER_MEMBER("GetBrightness", "Percent=%i, Brightness==0x%x"),
                                         kRecGetScanBrightness, kRecGetScanBrightnessVal};
constexpr CScanner::ToneSetter kSetBrightness{SCANNER_MEMBER("SetBrightness", "Percent=%i, Brightness==%i"),
                                              kRecSetScanBrightness, kRecSetScanBrightnessVal};
constexpr CScanner::Toned kGetContrast{SCANNER_MEMBER("GetContrast", "Percent=%i, Contrast=0x%x"), kRecGetScanContrast,
                                       kRecGetScanContrastVal};
constexpr CScanner::ToneSetter kSetContrast{SCANNER_MEMBER("SetContrast", "Percent=%i, Contrast=%i"),
                                            kRecSetScanContrast, kRecSetScanContrastVal};

constexpr CScanner::Sizer kScannerSize{SCANNER_MEMBER("GetScannerSize", "Width=0x%x, Height=0x%x"), kRecGetScannerSize};
constexpr CScanner::Sizer kFlatbedSize{SCANNER_MEMBER("GetFlatbedSize", "Width=0x%x, Height=0x%x"),
                                       kRecGetScannerFlatbedSize};
constexpr CScanner::Sizer kADFSize{SCANNER_MEMBER("GetADFSize", "Width=0x%x, Height=0x%x"), kRecGetScannerADFSize};
constexpr CScanner::Sizer kTransparencySize{SCANNER_MEMBER("GetTransparencySize", "Width=0x%x, Height=0x%x"),
                                            kRecGetScannerTransparencySize};
constexpr CScanner::Sizer kPaperSize{SCANNER_MEMBER("GetPaperSize", "Width=0x%x, Height=0x%x"), kRecGetScanPaperSize};

// Both keyed rows take a number from the caller and hand it to the engine unchecked by this class;
// an unknown number is the engine's to refuse.
constexpr CScanner::Keyed kCapa{SCANNER_MEMBER("get_Capa", "Capa=%i, plValue=0x%x"), kRecGetScanCapa};
constexpr CScanner::Keyed kGetParam{SCANNER_MEMBER("get_Param", "lParam=%i, plValue=0x%x"), kRecGetScanParam};

constexpr CScanner::Action kReset{SCANNER_MEMBER("ResetScanner", ""), kRecResetScanner};
constexpr CScanner::Action kPreload{SCANNER_MEMBER("PreloadADF", ""), kRecScanPreloadADF};
constexpr CScanner::Action kUnload{SCANNER_MEMBER("UnloadADF", ""), kRecScanUnloadADF};
constexpr CScanner::Action kReload{SCANNER_MEMBER("ReloadADF", ""), kRecScanReloadADF};

// From here on the rows are names and formats alone, for members whose workers are written out by
// hand.
constexpr CScanner::Member kVersion = SCANNER_MEMBER("get_Version", "Version=0x%x");
constexpr CScanner::Member kInitialized = SCANNER_MEMBER("get_Initialized", "Initialized=0x%x");
constexpr CScanner::Member kScanning = SCANNER_MEMBER("get_Scanning", "Scanning=0x%x");
constexpr CScanner::Member kInit = SCANNER_MEMBER("Init", "StartThread=%i, FileName=%ws");
constexpr CScanner::Member kSetDefaults = SCANNER_MEMBER("SetDefaults", "");
constexpr CScanner::Member kLoadSettings = SCANNER_MEMBER("LoadSettings", "FileName=%ws");
constexpr CScanner::Member kGetUIMode = SCANNER_MEMBER("GetUIMode", "Keep=0x%x, UIMode=0x%x");
constexpr CScanner::Member kSetUIMode = SCANNER_MEMBER("SetUIMode", "UIMode=%i, Keep=%i");
constexpr CScanner::Member kIsPaperSizeSupported =
    SCANNER_MEMBER("IsPaperSizeSupported", "PaperSize=%i, Portrait=%i, PaperSource=%i, Supported=0x%x");
constexpr CScanner::Member kSetPaperSize = SCANNER_MEMBER("SetPaperSize", "Width=%i, Height=%i");
constexpr CScanner::Member kSetScanArea = SCANNER_MEMBER("SetScanArea", "Left=%i, Top=%i, Width=%i, Height=%i");
constexpr CScanner::Member kGetScanArea = SCANNER_MEMBER("GetScanArea", "Left=0x%x, Top=0x%x, Width=0x%x, Height=0x%x");
constexpr CScanner::Member kScanPages = SCANNER_MEMBER("ScanPages", "FileName=%ws, Format=%i, StartThread=%i, Append=%i");
constexpr CScanner::Member kPaperSizeAdjustable = SCANNER_MEMBER("get_PaperSizeAdjustable", "bAdjustable=0x%x");
constexpr CScanner::Member kMarginsAdjustable = SCANNER_MEMBER("get_MarginsAdjustable", "bAdjustable=0x%x");
constexpr CScanner::Member kCopyFrom = SCANNER_MEMBER("CopyFrom", "pSettingManager=0x%x");
constexpr CScanner::Member kSelect = SCANNER_MEMBER("Select", "");
constexpr CScanner::Member kSelected = SCANNER_MEMBER("get_Selected", "pbSelected=0x%x");
constexpr CScanner::Member kUnselect = SCANNER_MEMBER("Unselect", "");
constexpr CScanner::Member kSupportedPapers = SCANNER_MEMBER("get_SupportedPapers", "ePaperSource=%d, ppPapers=0x%x");
constexpr CScanner::Member kPutParam = SCANNER_MEMBER("put_Param", "Param=%i, lValue=%i");

// Passed to Finish by workers that want this wording in the log in place of its default text.
constexpr const char kRecerrFailure[] = ": function failed! RECERR=";

// The index of each packed argument of ScanPages.
enum ScanArg { kFileName, kFormat, kAsync, kAppend, kDone, kContinue, kProgress, kAnswer, kPercent, kFlag, kFinal,
               // The order of these values matters. ScanPages stores its four event handles at
               // kDone + i, so kDone to kAnswer (4 to 7) must stay consecutive and in the order of
               // its events array. The callbacks get a pointer to args[kDone] and subtract kDone,
               // so kPercent (8) and kFlag (9) must come after it. kScanArgs (11) is the array
               // size and stays last.
               kScanArgs };

// Puts the page number before the extension, padded to four digits: "scan.tif" and 12 give
// "scan0012.tif", and 12345 is used at full length. A dot counts only after the last '/', so
// "/a.b/scan" and 3 give "/a.b/scan0003". A name without an extension gets the number at its end.
std::u16string Numbered(const std::u16string& fileName, int page) {
  const size_t slash = fileName.find_last_of(u'/');
  const size_t dot = fileName.find_last_of(u'.');
  const size_t split = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? dot
                                                                                                     : fileName.size();
  std::string number = std::to_string(page);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return fileName.substr(0, split) + tav::ToUtf16(number) + fileName.substr(split);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime.

CScanner::CScanner() {
  TAV_TRACE("CScanner.CScanner", "");
  TAV_INFO(" Return ", 0);
}

CScanner::~CScanner() {
  TAV_TRACE("CScanner.~CScanner", "");
  TAV_INFO(" Return ", 0);
}

HRESULT CScanner::FinalConstruct() {
  TAV_TRACE("CScanner.FinalConstruct", "");
  // Aggregates the free-threaded marshaler, so code in another apartment of the process calls this
  // object directly and not through a proxy.
  const HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  TAV_INFO(" Return ", hr);
  return hr;
}

void CScanner::FinalRelease() {
  TAV_TRACE("CScanner.FinalRelease", "");
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ", 0);
}

// Makes a scanner as a child of the collection and fills in its identity: the engine's name for
// it, the handle of its settings and the session those settings are read from. The members are set
// after construction, so FinalConstruct must not use them. On success the caller owns the one
// reference; on failure its output is left untouched.
HRESULT CScanner::Create(CScanners* owner, const std::string& name, HSETTING handle, LONG session,
                         IScanner** scanner) {
  IScanner* made = nullptr;
  HRESULT hr = CTearOffObject<CScanner>::CreateInstance(owner, IID_IScanner, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  auto* object = static_cast<CScanner*>(made);
  object->m_name = name;
  object->m_handle = handle;
  object->m_session = session;
  *scanner = made;
  return S_OK;
}

// ---------------------------------------------------------------------------
// The frame of the switched members.

template <class... A>
HRESULT CScanner::Switched(const Member& member, Worker worker, VARIANT* args, int count, const A&... traced) {
  // The public half of a switched member: it logs the call, then has the worker run with the
  // packed arguments. The array lives in the caller's frame, so a worker that signals its event
  // early must first copy whatever it still needs. The traced values serve the log alone.
  TAV_TRACE(member.method, member.format, traced...);
  TAV_RETURN(CThreadSwitch<CScanner>(this, worker, args, count).Run());
}

// The common end of the workers. Negative codes are logged as errors, while zero and positive ones
// pass as success. The trace object is the worker's own, so the exit is logged against the right
// entry. The code then goes through Error before it is returned.
HRESULT CScanner::Finish(const CFuncTrace& trace, HRESULT hr, const char* failure) {
  if (hr < 0) trace.Error(__LINE__, failure, hr);
  trace.Exit(hr, __LINE__);
  return Error(hr);
}

// The Fire helpers reach both kinds of listener, first those on IScannerEvents and then those on
// DScannerEvents, on whatever thread calls them.
void CScanner::FireInitFinished(HRESULT hr) {
  CProxyIScannerEvents<CScanner>::Fire_ScanInitFinished(this, hr);
  CProxyDScannerEvents<CScanner>::Fire_ScanInitFinished(this, hr);
}

void CScanner::FireFinished(HRESULT hr) {
  CProxyIScannerEvents<CScanner>::Fire_ScanFinished(this, hr);
  CProxyDScannerEvents<CScanner>::Fire_ScanFinished(this, hr);
}

// Both proxies get the same flag pointer, so a later write replaces an earlier one. The caller
// presets the flag to VARIANT_TRUE, which makes silence mean "go on".
void CScanner::FireContinue(VARIANT_BOOL* flag) {
  CProxyIScannerEvents<CScanner>::Fire_ScanContinue(this, flag);
  CProxyDScannerEvents<CScanner>::Fire_ScanContinue(this, flag);
}

void CScanner::FireProgress(LONG percent, VARIANT_BOOL* flag) {
  CProxyIScannerEvents<CScanner>::Fire_ScanProgress(this, percent, flag);
  CProxyDScannerEvents<CScanner>::Fire_ScanProgress(this, percent, flag);
}

// The answer to a null output pointer. Workers call it before they take the selection guard, so
// such a call does not touch the scanner.
HRESULT CScanner::Refuse(const CFuncTrace& trace, const Member& member) {
  TAV_RECORD(morlisk::kError, "CScanners.", member.name, ": invalid pointer!");
  trace.Exit(E_POINTER, __LINE__);
  return Error(E_POINTER);
}

// Asks the owning collection, not this scanner, for an interface; the caller must release what it
// gets.
HRESULT CScanner::Collection(REFIID iid, void** ppv) { return m_pOwner->GetUnknown()->QueryInterface(iid, ppv); }

// Tells the collection that the selection changed, but only when this scanner works in the
// collection's own session. A scanner cloned into another session changes nothing there and stays
// silent. A collection without the private interface is skipped without an error.
void CScanner::NotifySelection() {
  _IPrivateScanners* scanners = nullptr;
  if (FAILED(Collection(IID__IPrivateScanners, reinterpret_cast<void**>(&scanners)))) return;
  LONG session = -1;
  if (SUCCEEDED(scanners->get_SessionID(&session)) && session == m_session) scanners->SelectionChanged(this);
  scanners->Release();
}

// ---------------------------------------------------------------------------
// The value families.

template <const CScanner::Getter& D>
HRESULT CScanner::GetWorker(VARIANT* args, int, HANDLE) {
  // The output pointer is read untyped because one template serves enums, LONGs and VARIANT_BOOLs;
  // the row's form says how many bytes may be written.
  void* out = args[0].byref;
  TAV_TRACE(D.member.method, D.member.format, out);
  if (!out) return Refuse(_tavTrace, D.member);
  // The guard selects this scanner in the session and lasts until the worker returns, so the
  // engine call below works on the right device. If the selection failed, Status carries the error
  // and the engine is not asked.
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  if (D.form == Form::kDirect) {
    // In the direct form the engine writes straight into the caller's variable, and the mask is
    // then applied in place.
    int* value = static_cast<int*>(out);
    if (SUCCEEDED(hr)) hr = D.engine(m_session, value);
    if (D.mask) *value &= D.mask;
  } else {
    // In the other forms the engine fills a local, which goes out even after a failed selection,
    // then holding the row's start value. A flag turns a nonzero answer such as 5 into
    // VARIANT_TRUE.
    int local = D.init;
    if (SUCCEEDED(hr)) hr = D.engine(m_session, &local);
    // A flag's output is a 2-byte VARIANT_BOOL: only those two bytes are written.
    if (D.form == Form::kFlag)
      *static_cast<VARIANT_BOOL*>(out) = local ? VARIANT_TRUE : VARIANT_FALSE;
    else
      *static_cast<int*>(out) = local;
  }
  return Finish(_tavTrace, hr);
}

template <const CScanner::Setter& D>
HRESULT CScanner::SetWorker(VARIANT* args, int, HANDLE) {
  const int value = args[0].lVal;
  TAV_TRACE(D.member.method, D.member.format, value);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  // Without merge the mask trims the caller's value. With merge the full value is kept for now,
  // since the word is put together again below.
  int word = D.mask && !D.merge ? value & D.mask : value;
  if (SUCCEEDED(hr) && D.merge) {
    int current = 0;
    // Reads the paper source word whatever the row's engine call is, so merge may be set only in
    // rows that write that same word. With mask 0x3F, a current 0x204 and a new value 1, the
    // result is 0x200 | 0x01 = 0x201: the source changes and the ADF bits stay. If the read fails,
    // nothing is written.
    hr = kRecGetScanPaperSource(m_session, &current);
    word = (current & ~D.mask) | (value & D.mask);
  }
  if (SUCCEEDED(hr)) hr = D.engine(m_session, word);
  return Finish(_tavTrace, hr);
}

template <const CScanner::Sizer& D>
HRESULT CScanner::SizeWorker(VARIANT* args, int, HANDLE) {
  // Both pointers are required, and both outputs are written together after a success, so a
  // failure leaves the caller's numbers as they were.
  LONG* width = Out<LONG>(args[0]);
  LONG* height = Out<LONG>(args[1]);
  TAV_TRACE(D.member.method, D.member.format, width, height);
  if (!width || !height) return Refuse(_tavTrace, D.member);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  KRECSCANSIZE size{};
  if (SUCCEEDED(hr)) hr = D.engine(m_session, &size);
  if (SUCCEEDED(hr)) {
    *width = size.width;
    *height = size.height;
  }
  return Finish(_tavTrace, hr);
}

template <const CScanner::Action& D>
HRESULT CScanner::ActionWorker(VARIANT*, int, HANDLE) {
  // Actions have neither arguments nor outputs; selecting the scanner and one engine call is the
  // whole work.
  TAV_TRACE(D.member.method, D.member.format);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  if (SUCCEEDED(hr)) hr = D.engine(m_session);
  return Finish(_tavTrace, hr);
}

template <const CScanner::Toned& D>
HRESULT CScanner::TonedWorker(VARIANT* args, int, HANDLE) {
  const VARIANT_BOOL percent = args[0].boolVal;
  LONG* out = Out<LONG>(args[1]);
  TAV_TRACE(D.member.method, D.member.format, percent, out);
  if (!out) return Refuse(_tavTrace, D.member);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  int local = 0;
  // Only VARIANT_TRUE picks the percent call; another nonzero value, such as 1, is read as steps.
  // The local starts at 0, and that is the answer when the scanner could not be selected.
  if (SUCCEEDED(hr)) hr = (percent == VARIANT_TRUE ? D.percent : D.steps)(m_session, &local);
  *out = local;
  return Finish(_tavTrace, hr);
}

template <const CScanner::ToneSetter& D>
HRESULT CScanner::ToneSetWorker(VARIANT* args, int, HANDLE) {
  const VARIANT_BOOL percent = args[0].boolVal;
  const LONG value = args[1].lVal;
  TAV_TRACE(D.member.method, D.member.format, percent, value);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  // Uses the same rule for Percent as TonedWorker, so a value read with a given argument can be
  // set again with the same one.
  if (SUCCEEDED(hr)) hr = (percent == VARIANT_TRUE ? D.percent : D.steps)(m_session, value);
  return Finish(_tavTrace, hr);
}

template <const CScanner::Keyed& D>
HRESULT CScanner::KeyedWorker(VARIANT* args, int, HANDLE) {
  const int id = args[0].lVal;
  LONG* out = Out<LONG>(args[1]);
  TAV_TRACE(D.member.method, D.member.format, id, out);
  if (!out) return Refuse(_tavTrace, D.member);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  // The engine works with unsigned values and the interface with LONG: 0xFFFFFFFF is handed out as
  // -1. PutParamWorker casts the other way, so such a value survives a round trip.
  unsigned int value = 0;
  if (SUCCEEDED(hr)) hr = D.engine(m_session, id, &value);
  *out = static_cast<LONG>(value);
  return Finish(_tavTrace, hr);
}

template <int Bit>
HRESULT CScanner::AdjustableWorker(VARIANT* args, int, HANDLE) {
  // Bit 0x2 stands for the paper size; the other instance in use, 0x8, for the margins. Both read
  // the same capability mask.
  const Member& member = Bit == 0x2 ? kPaperSizeAdjustable : kMarginsAdjustable;
  VARIANT_BOOL* out = Out<VARIANT_BOOL>(args[0]);
  TAV_TRACE(member.method, member.format, out);
  if (!out) return Refuse(_tavTrace, member);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  // With this start value an engine that was not asked gives 8 & 0x2 = 0, so the paper size is
  // reported as not adjustable.
  int mask = 8;
  if (SUCCEEDED(hr)) hr = kRecGetScanAdjustCapa(m_session, &mask);
  // Written from the start mask when the engine was not asked, except that a failure
  // never claims adjustable margins: the margins' answer is left alone then.
  if (SUCCEEDED(hr) || Bit != 0x8) *out = (mask & Bit) ? VARIANT_TRUE : VARIANT_FALSE;
  return Finish(_tavTrace, hr, kRecerrFailure);
}

// The wrapper of a member with one output: the worker runs on a pool thread.
#define SCANNER_OUT(method, type, member, worker)     \
  STDMETHODIMP CScanner::method(type* value) {        \
    VARIANT args[1];                                  \
    PackOut(args[0], value);                          \
    return Switched(member, worker, args, 1, value);  \
  }
// The row is a template argument taken by reference, so it must be a constant with static storage,
// as the ones at the top are. Each row gets its own instance of the worker.
#define SCANNER_GETTER(method, type, row) SCANNER_OUT(method, type, row.member, &CScanner::GetWorker<row>)
// The cast to LONG makes PackIn store the value where SetWorker reads it, in lVal, whatever enum
// type the method takes.
#define SCANNER_SETTER(method, type, row)                                                        \
  STDMETHODIMP CScanner::method(type value) {                                                    \
    VARIANT args[1];                                                                             \
    PackIn(args[0], static_cast<LONG>(value));                                                   \
    return Switched(row.member, &CScanner::SetWorker<row>, args, 1, static_cast<LONG>(value)); \
  }
// The order of packing is the contract with SizeWorker: width in slot 0, height in slot 1.
#define SCANNER_SIZE(method, row)                                                 \
  STDMETHODIMP CScanner::method(LONG* Width, LONG* Height) {                      \
    VARIANT args[2];                                                              \
    PackOut(args[0], Width);                                                      \
    PackOut(args[1], Height);                                                     \
    return Switched(row.member, &CScanner::SizeWorker<row>, args, 2, Width, Height); \
  }
// No argument array is passed, so a worker used here must not look at its args.
#define SCANNER_ACTION(method, row) \
  STDMETHODIMP CScanner::method() { return Switched(row.member, &CScanner::ActionWorker<row>, nullptr, 0); }

// Percent is packed as a VARIANT_BOOL and read back from boolVal; the tone workers would read the
// wrong member if it were packed as a LONG.
#define SCANNER_TONED(method, row)                                                           \
  STDMETHODIMP CScanner::method(VARIANT_BOOL Percent, LONG* value) {                         \
    VARIANT args[2];                                                                         \
    PackIn(args[0], Percent);                                                                \
    PackOut(args[1], value);                                                                 \
    return Switched(row.member, &CScanner::TonedWorker<row>, args, 2, Percent, value);       \
  }
#define SCANNER_TONE_SETTER(method, row)                                                     \
  STDMETHODIMP CScanner::method(VARIANT_BOOL Percent, LONG value) {                          \
    VARIANT args[2];                                                                         \
    PackIn(args[0], Percent);                                                                \
    PackIn(args[1], value);                                                                  \
    return Switched(row.member, &CScanner::ToneSetWorker<row>, args, 2, Percent, value);     \
  }
#define SCANNER_KEYED(method, row)                                                           \
  HRESULT CScanner::method(LONG id, LONG* value) {                                           \
    VARIANT args[2];                                                                         \
    PackIn(args[0], id);                                                                     \
    PackOut(args[1], value);                                                                 \
    return Switched(row.member, &CScanner::KeyedWorker<row>, args, 2, id, value);            \
  }

// A new property takes a row above and a line here. The type must fit what the row's form writes:
// an int for direct and copied rows, a 2-byte VARIANT_BOOL for flags. A wrong pairing still
// compiles, because the worker sees an untyped pointer.
SCANNER_GETTER(get_AvailableUIModes, RSDST, kAvailableUIModes)
SCANNER_GETTER(get_AvailablePaperSources, RSDPS, kAvailablePaperSources)
SCANNER_GETTER(get_PaperSource, RSDPS, kPaperSource)
SCANNER_SETTER(put_PaperSource, RSDPS, kPutPaperSource)
SCANNER_GETTER(get_AvailableADFModes, RSDPS, kAvailableADFModes)
SCANNER_GETTER(get_ADFMode, RSDPS, kADFMode)
SCANNER_SETTER(put_ADFMode, RSDPS, kPutADFMode)
SCANNER_GETTER(get_AvailableDuplexModes, RSDDX, kAvailableDuplexModes)
SCANNER_GETTER(get_DuplexMode, RSDDX, kDuplexMode)
SCANNER_SETTER(put_DuplexMode, RSDDX, kPutDuplexMode)
SCANNER_GETTER(get_AvailableResolutions, RSDRS, kAvailableResolutions)
SCANNER_GETTER(get_Resolution, LONG, kResolution)
SCANNER_SETTER(put_Resolution, LONG, kPutResolution)
SCANNER_GETTER(get_AvailableOrientations, RSDOR, kAvailableOrientations)
SCANNER_GETTER(get_Orientation, RSDOR, kOrientation)
SCANNER_SETTER(put_Orientation, RSDOR, kPutOrientation)
SCANNER_GETTER(get_AvailableAutoBrightness, VARIANT_BOOL, kAvailableAutoBrightness)
SCANNER_GETTER(get_BrightnessMax, LONG, kBrightnessMax)
SCANNER_GETTER(get_BrightnessDefault, LONG, kBrightnessDefault)
SCANNER_GETTER(get_ContrastMax, LONG, kContrastMax)
SCANNER_GETTER(get_ContrastDefault, LONG, kContrastDefault)
SCANNER_GETTER(get_AvailableColorModes, RSDII, kAvailableColorModes)
SCANNER_GETTER(get_ColorMode, RSDII, kColorMode)
SCANNER_SETTER(put_ColorMode, RSDII, kPutColorMode)
SCANNER_GETTER(get_AvailableDropouts, RSDLC, kAvailableDropouts)
SCANNER_GETTER(get_Dropout, RSDLC, kDropout)
SCANNER_SETTER(put_Dropout, RSDLC, kPutDropout)
SCANNER_GETTER(get_ADFStatus, RSDAS, kADFStatus)
SCANNER_SIZE(GetScannerSize, kScannerSize)
SCANNER_SIZE(GetFlatbedSize, kFlatbedSize)
SCANNER_SIZE(GetADFSize, kADFSize)
SCANNER_SIZE(GetTransparencySize, kTransparencySize)
SCANNER_SIZE(GetPaperSize, kPaperSize)
SCANNER_ACTION(ResetScanner, kReset)
SCANNER_ACTION(PreloadADF, kPreload)
SCANNER_ACTION(UnloadADF, kUnload)
SCANNER_ACTION(ReloadADF, kReload)

SCANNER_TONED(GetBrightness, kGetBrightness)
SCANNER_TONE_SETTER(SetBrightness, kSetBrightness)
SCANNER_TONED(GetContrast, kGetContrast)
SCANNER_TONE_SETTER(SetContrast, kSetContrast)
SCANNER_KEYED(get_Capa, kCapa)
SCANNER_KEYED(get_Param, kGetParam)

SCANNER_OUT(get_PaperSizeAdjustable, VARIANT_BOOL, kPaperSizeAdjustable, &CScanner::AdjustableWorker<0x2>)
SCANNER_OUT(get_MarginsAdjustable, VARIANT_BOOL, kMarginsAdjustable, &CScanner::AdjustableWorker<0x8>)

// ---------------------------------------------------------------------------
// State.

SCANNER_OUT(get_Version, BSTR, kVersion, &CScanner::VersionWorker)

HRESULT CScanner::VersionWorker(VARIANT* args, int, HANDLE) {
  BSTR* out = Out<BSTR>(args[0]);
  TAV_TRACE(kVersion.method, kVersion.format, out);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  char version[520] = {};
  // The engine gets the buffer's size in bytes and fills it with narrow text, which is widened
  // below for the BSTR. The caller owns that string.
  if (SUCCEEDED(hr)) hr = kRecGetScannerVersionA(m_session, version, sizeof version);
  // The output is checked only here, so a null pointer is reported as E_POINTER after the engine
  // has been asked, and a failed selection is reported first.
  if (SUCCEEDED(hr) && !out) hr = E_POINTER;
  if (SUCCEEDED(hr)) {
    *out = SysAllocString(tav::ToUtf16(version).c_str());
    if (!*out) hr = E_OUTOFMEMORY;
  }
  return Finish(_tavTrace, hr);
}

SCANNER_OUT(get_Initialized, VARIANT_BOOL, kInitialized, &CScanner::InitializedWorker)

HRESULT CScanner::InitializedWorker(VARIANT* args, int, HANDLE) {
  VARIANT_BOOL* out = Out<VARIANT_BOOL>(args[0]);
  TAV_TRACE(kInitialized.method, kInitialized.format, out);
  if (!out) return Refuse(_tavTrace, kInitialized);
  // Being selectable is the whole test. A scanner that cannot be selected is an answer, not an
  // error: the caller gets VARIANT_FALSE together with S_OK.
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  *out = SUCCEEDED(guard.Status()) ? VARIANT_TRUE : VARIANT_FALSE;
  return Finish(_tavTrace, S_OK);
}

SCANNER_OUT(get_Scanning, VARIANT_BOOL, kScanning, &CScanner::ScanningWorker)

HRESULT CScanner::ScanningWorker(VARIANT* args, int, HANDLE) {
  VARIANT_BOOL* out = Out<VARIANT_BOOL>(args[0]);
  TAV_TRACE(kScanning.method, kScanning.format, out);
  if (!out) return Refuse(_tavTrace, kScanning);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  // Unlike InitializedWorker, this one reports a failed selection as an error and then leaves the
  // output unwritten, since readiness could not be asked.
  const HRESULT hr = guard.Status();
  // A scanner that is not ready counts as scanning.
  if (SUCCEEDED(hr)) *out = kRecCheckScannerReady(m_session) < 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return Finish(_tavTrace, hr);
}

// ---------------------------------------------------------------------------
// UI mode, paper, area.

STDMETHODIMP CScanner::GetUIMode(VARIANT_BOOL* Keep, RSDST* UIMode) {
  VARIANT args[2];
  PackOut(args[0], Keep);
  PackOut(args[1], UIMode);
  return Switched(kGetUIMode, &CScanner::GetUIModeWorker, args, 2, Keep, UIMode);
}

HRESULT CScanner::GetUIModeWorker(VARIANT* args, int, HANDLE) {
  VARIANT_BOOL* keep = Out<VARIANT_BOOL>(args[0]);
  int* mode = Out<int>(args[1]);
  TAV_TRACE(kGetUIMode.method, kGetUIMode.format, keep, mode);
  // The mode is required and Keep is optional; a null Keep just skips that answer.
  if (!mode) return Refuse(_tavTrace, kGetUIMode);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  if (SUCCEEDED(hr)) hr = kRecGetScanStartMode(m_session, mode);
  *mode &= 0xF0;
  // Keep is one bit, 0x80, inside the same 0xF0 group. An engine value of 0x1A3 gives the mode
  // 0xA0 and Keep true, so the mode handed out still contains the Keep bit.
  if (SUCCEEDED(hr) && keep) *keep = (*mode & 0x80) ? VARIANT_TRUE : VARIANT_FALSE;
  return Finish(_tavTrace, hr);
}

STDMETHODIMP CScanner::SetUIMode(RSDST UIMode, VARIANT_BOOL Keep) {
  VARIANT args[2];
  PackIn(args[0], static_cast<LONG>(UIMode));
  PackIn(args[1], Keep);
  return Switched(kSetUIMode, &CScanner::SetUIModeWorker, args, 2, static_cast<LONG>(UIMode), Keep);
}

HRESULT CScanner::SetUIModeWorker(VARIANT* args, int, HANDLE) {
  const int mode = args[0].lVal;
  const VARIANT_BOOL keep = args[1].boolVal;
  TAV_TRACE(kSetUIMode.method, kSetUIMode.format, mode, keep);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  int current = 0;
  // The current word is read first because bits outside 0xF0 belong to other settings and have to
  // survive. With current 0x123, mode 0x20 and Keep true the engine gets 0x103 | 0x80 | 0x20 =
  // 0x1A3. Either Keep or a 0x80 already in the mode sets the Keep bit.
  if (SUCCEEDED(hr)) hr = kRecGetScanStartMode(m_session, &current);
  if (SUCCEEDED(hr))
    hr = kRecSetScanStartMode(m_session, (current & ~0xF0) | (keep == VARIANT_TRUE ? 0x80 : 0) | (mode & 0xF0));
  return Finish(_tavTrace, hr);
}

STDMETHODIMP CScanner::IsPaperSizeSupported(RSDPP PaperSize, VARIANT_BOOL Portrait, RSDPS PaperSource,
                                            VARIANT_BOOL* Supported) {
  VARIANT args[4];
  PackIn(args[0], static_cast<LONG>(PaperSize));
  PackIn(args[1], Portrait);
  PackIn(args[2], static_cast<LONG>(PaperSource));
  PackOut(args[3], Supported);
  return Switched(kIsPaperSizeSupported, &CScanner::IsPaperSizeSupportedWorker, args, 4, static_cast<LONG>(PaperSize),
                  Portrait, static_cast<LONG>(PaperSource), Supported);
}

HRESULT CScanner::IsPaperSizeSupportedWorker(VARIANT* args, int, HANDLE) {
  const int paper = args[0].lVal;
  const VARIANT_BOOL portrait = args[1].boolVal;
  const int source = args[2].lVal;
  VARIANT_BOOL* out = Out<VARIANT_BOOL>(args[3]);
  TAV_TRACE(kIsPaperSizeSupported.method, kIsPaperSizeSupported.format, paper, portrait, source, out);
  if (!out) return Refuse(_tavTrace, kIsPaperSizeSupported);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  // Starts at 0, so a failure that leaves it alone is reported as unsupported, beside the error
  // code.
  int supported = 0;
  if (SUCCEEDED(hr))
    hr = kRecIsScanPaperSizeSupported(m_session, paper, portrait == VARIANT_TRUE ? 1 : 0, source, &supported);
  if (hr == quenbase::RSD_BADPAPERSOURCE) hr = S_OK;  // a source the scanner lacks supports nothing
  *out = supported ? VARIANT_TRUE : VARIANT_FALSE;
  return Finish(_tavTrace, hr);
}

STDMETHODIMP CScanner::SetPaperSize(LONG Width, LONG Height) {
  VARIANT args[2];
  PackIn(args[0], Width);
  PackIn(args[1], Height);
  return Switched(kSetPaperSize, &CScanner::SetPaperSizeWorker, args, 2, Width, Height);
}

HRESULT CScanner::SetPaperSizeWorker(VARIANT* args, int, HANDLE) {
  // Filled by position, so the slots must follow the order of the structure's fields: width, then
  // height.
  const KRECSCANSIZE size{args[0].lVal, args[1].lVal};
  TAV_TRACE(kSetPaperSize.method, kSetPaperSize.format, size.width, size.height);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  if (SUCCEEDED(hr)) hr = kRecSetScanPaperSize(m_session, &size);
  return Finish(_tavTrace, hr);
}

STDMETHODIMP CScanner::SetScanArea(LONG left, LONG top, LONG Width, LONG Height) {
  VARIANT args[4];
  PackIn(args[0], left);
  PackIn(args[1], top);
  PackIn(args[2], Width);
  PackIn(args[3], Height);
  return Switched(kSetScanArea, &CScanner::SetScanAreaWorker, args, 4, left, top, Width, Height);
}

HRESULT CScanner::SetScanAreaWorker(VARIANT* args, int, HANDLE) {
  // Four slots in the order left, top, width, height, the same as SetScanArea packs them. The
  // numbers are not checked here; the engine decides whether the area is acceptable.
  const KRECSCANAREA area{args[0].lVal, args[1].lVal, args[2].lVal, args[3].lVal};
  TAV_TRACE(kSetScanArea.method, kSetScanArea.format, area.left, area.top, area.width, area.height);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  if (SUCCEEDED(hr)) hr = kRecSetScanArea(m_session, &area);
  return Finish(_tavTrace, hr);
}

STDMETHODIMP CScanner::GetScanArea(LONG* left, LONG* top, LONG* Width, LONG* Height) {
  VARIANT args[4];
  PackOut(args[0], left);
  PackOut(args[1], top);
  PackOut(args[2], Width);
  PackOut(args[3], Height);
  return Switched(kGetScanArea, &CScanner::GetScanAreaWorker, args, 4, left, top, Width, Height);
}

HRESULT CScanner::GetScanAreaWorker(VARIANT* args, int, HANDLE) {
  LONG* out[4] = {Out<LONG>(args[0]), Out<LONG>(args[1]), Out<LONG>(args[2]), Out<LONG>(args[3])};
  TAV_TRACE(kGetScanArea.method, kGetScanArea.format, out[0], out[1], out[2], out[3]);
  // One missing pointer refuses the whole call, and the outputs are written together after a
  // success, so the caller does not see a mix of old and new edges.
  if (!out[0] || !out[1] || !out[2] || !out[3]) return Refuse(_tavTrace, kGetScanArea);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  KRECSCANAREA area{};
  if (SUCCEEDED(hr)) hr = kRecGetScanArea(m_session, &area);
  if (SUCCEEDED(hr)) {
    *out[0] = area.left;
    *out[1] = area.top;
    *out[2] = area.width;
    *out[3] = area.height;
  }
  return Finish(_tavTrace, hr);
}

STDMETHODIMP CScanner::GetStandardPaperSize(RSDPP PaperSize, LONG* Width, LONG* Height) {
  TAV_TRACE("Scanner.GetStandardPaperSize", "PaperSize=%i, Width=0x%x, Height=0x%x", PaperSize, Width, Height);
  // Standard sizes do not depend on the device, so the collection answers, on the calling thread
  // and without selecting this scanner. The interface is released even if the size call fails.
  IScanners* scanners = nullptr;
  HRESULT hr = Collection(IID_IScanners, reinterpret_cast<void**>(&scanners));
  if (SUCCEEDED(hr)) {
    hr = scanners->GetPaperSize(PaperSize, Width, Height);
    scanners->Release();
  }
  if (FAILED(hr)) TAV_ERROR(": function failed! hr=", hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Supported papers and raw access.

STDMETHODIMP CScanner::SupportedPapers(RSDPS PaperSource, SAFEARRAY** Papers) {
  VARIANT args[2];
  PackIn(args[0], static_cast<LONG>(PaperSource));
  PackOut(args[1], Papers);
  return Switched(kSupportedPapers, &CScanner::SupportedPapersWorker, args, 2, static_cast<LONG>(PaperSource), Papers);
}

HRESULT CScanner::SupportedPapersWorker(VARIANT* args, int, HANDLE) {
  const int source = args[0].lVal;
  SAFEARRAY** out = Out<SAFEARRAY*>(args[1]);
  TAV_TRACE(kSupportedPapers.method, kSupportedPapers.format, source, out);
  if (!out) return Refuse(_tavTrace, kSupportedPapers);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  uint64_t count = 0;
  // The first of two calls: with null arrays the engine reports just how many papers there are,
  // which sizes the vectors.
  if (SUCCEEDED(hr)) hr = kRecGetPaperSizesSupported(m_session, &count, nullptr, nullptr, source);
  std::vector<int> sizes, orientations;
  if (SUCCEEDED(hr)) {
    // The allocation's exception is caught here and turned into a result code, so it does not
    // leave the worker.
    try {
      sizes.resize(count);
      orientations.resize(count);
    } catch (...) {
      hr = E_OUTOFMEMORY;
    }
  }
  // Goes in as the room available and comes back as the number filled in. With count 12, a return
  // of 9 gives 9 elements, and a return of 15 is cut to 12. A count of 0 skips the second call,
  // and the caller gets an empty array.
  uint64_t filled = count;
  if (SUCCEEDED(hr) && count) hr = kRecGetPaperSizesSupported(m_session, &filled, sizes.data(), orientations.data(), source);
  IRecordInfo* record = nullptr;
  if (SUCCEEDED(hr)) hr = GetRecordInfo(static_cast<IProvideClassInfo2*>(this), kSupportedPaperRecord, &record);
  if (SUCCEEDED(hr)) {
    // The engine's final count, never more than the arrays it was given.
    const ULONG elements = static_cast<ULONG>(std::min<uint64_t>(filled, count));
    SAFEARRAYBOUND bound{elements, 0};
    SAFEARRAY* papers = SafeArrayCreateEx(VT_RECORD, 1, &bound, record);
    if (!papers) hr = E_OUTOFMEMORY;
    RSDSUPPORTEDPAPER* data = nullptr;
    // An empty array is not locked; data then stays null, which also skips the loop and the unlock
    // below.
    if (papers && elements) hr = SafeArrayAccessData(papers, reinterpret_cast<void**>(&data));
    for (ULONG i = 0; SUCCEEDED(hr) && data && i < elements; ++i)
      data[i] = {static_cast<RSDPP>(sizes[i]), static_cast<RSDPO>(orientations[i])};
    // Unlocked before the array is handed out or destroyed, because a locked SAFEARRAY cannot be
    // destroyed.
    if (data) SafeArrayUnaccessData(papers);
    // Ownership goes to the caller on success only; a half-filled array is destroyed here and the
    // output stays unwritten.
    if (SUCCEEDED(hr))
      *out = papers;
    else if (papers)
      SafeArrayDestroy(papers);
  }
  // The array holds its own reference to the record description, so this one can go on success and
  // failure alike.
  if (record) record->Release();
  return Finish(_tavTrace, hr, kRecerrFailure);
}

HRESULT CScanner::put_Param(LONG Param, LONG lValue) {
  VARIANT args[2];
  PackIn(args[0], Param);
  PackIn(args[1], lValue);
  return Switched(kPutParam, &CScanner::PutParamWorker, args, 2, Param, lValue);
}

HRESULT CScanner::PutParamWorker(VARIANT* args, int, HANDLE) {
  const int id = args[0].lVal;
  const LONG value = args[1].lVal;
  TAV_TRACE(kPutParam.method, kPutParam.format, id, value);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  // The value travels as LONG through COM and is handed to the engine as unsigned: -1 arrives as
  // 0xFFFFFFFF.
  if (SUCCEEDED(hr)) hr = kRecSetScanParam(m_session, id, static_cast<unsigned int>(value));
  return Finish(_tavTrace, hr);
}

// ---------------------------------------------------------------------------
// Identity.

STDMETHODIMP CScanner::get_Name(BSTR* Name) {
  TAV_TRACE("Scanner.get_Name", "Name=0x%x", Name);
  // The name was stored at creation, so this runs on the calling thread and works without the
  // device. The caller frees the string.
  HRESULT hr = Name ? S_OK : E_POINTER;
  if (SUCCEEDED(hr)) {
    *Name = SysAllocString(tav::ToUtf16(m_name).c_str());
    if (!*Name) hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) TAV_ERROR(": function failed! hr=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CScanner::get_Engine(IEngine** Engine) {
  TAV_TRACE("Scanner.get_Engine", "Engine=0x%x", Engine);
  // The query goes to this scanner's own IUnknown; the caller releases the reference it gets.
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CScanner::get_SessionID(LONG* SessionID) {
  TAV_TRACE("Scanner.get_SessionID", "SessionID=0x%x", SessionID);
  if (!SessionID) TAV_RETURN(E_POINTER);
  *SessionID = m_session;
  TAV_RETURN(S_OK);
}

// ---------------------------------------------------------------------------
// Initialisation, settings, reservation.

STDMETHODIMP CScanner::Init(VARIANT_BOOL Asynchronously, BSTR FileName) {
  TAV_TRACE(kInit.method, kInit.format, Asynchronously, FileName);
  VARIANT args[2];
  PackIn(args[0], Asynchronously);
  PackIn(args[1], FileName);
  // The worker may signal the switch before it is finished. In the asynchronous case this result
  // therefore says only that the work was started, and the real outcome comes with the event.
  const HRESULT hr = CThreadSwitch<CScanner>(this, &CScanner::InitWorker, args, 2).Run();
  // The exact opposite of the worker's test, so one side fires the event and not both. A
  // synchronous caller gets it on its own thread, an asynchronous one from the worker's thread.
  if (Asynchronously != VARIANT_TRUE) FireInitFinished(hr);
  if (FAILED(hr)) TAV_ERROR(": function failed! hr=", hr);
  TAV_RETURN(hr);
}

HRESULT CScanner::InitWorker(VARIANT* args, int, HANDLE done) {
  const bool async = args[0].boolVal == VARIANT_TRUE;
  // A copy of the string, made before the event is set: once an asynchronous caller goes on, it
  // may free its own.
  ATL::CComBSTR fileName(args[1].bstrVal);
  TAV_TRACE(kInit.method, kInit.format, args[0].boolVal, fileName.m_str);
  // Keeps the scanner alive in case the client drops its last reference while the asynchronous
  // work is still running.
  GetUnknown()->AddRef();
  if (async) SetEvent(done);
  HRESULT hr = S_OK;
  if (fileName.Length()) {
    VARIANT load[1];
    PackIn(load[0], fileName.m_str);
    // Called directly, since this code is already on the worker thread. It ignores the event
    // handle passed along, so the signal stays under this method's control.
    hr = LoadSettingsWorker(load, 1, done);
  }
  if (SUCCEEDED(hr)) {
    // Selecting the scanner for a moment shows it can be.
    CScannerSelection selection(m_name, m_session, CScannerThreadPool::SelectionLock());
    hr = selection.Status();
  }
  if (async) FireInitFinished(hr);
  // The result is kept in a local, because Release may destroy the scanner and no member may be
  // touched after it.
  const HRESULT result = Finish(_tavTrace, hr);
  GetUnknown()->Release();
  return result;
}

STDMETHODIMP CScanner::SetDefaults() { return Switched(kSetDefaults, &CScanner::SetDefaultsWorker, nullptr, 0); }

HRESULT CScanner::SetDefaultsWorker(VARIANT*, int, HANDLE) {
  TAV_TRACE(kSetDefaults.method, kSetDefaults.format);
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  if (SUCCEEDED(hr)) hr = kRecSetScanDefaults(m_session);
  if (SUCCEEDED(hr)) {
    HSETTING document = 0;
    // The lookup's own result is not needed: a name that is not found leaves the handle 0 and the
    // reset is skipped. These document settings are extras, and their outcome does not change what
    // the caller is told.
    kRecSettingGetHandle(0, "Tavrelix.Document.Scanner", &document, nullptr);
    if (document) kRecSettingSetToDefault(m_session, document, 1);
  }
  return Finish(_tavTrace, hr);
}

STDMETHODIMP CScanner::LoadSettings(BSTR FileName) {
  VARIANT args[1];
  PackIn(args[0], FileName);
  return Switched(kLoadSettings, &CScanner::LoadSettingsWorker, args, 1, FileName);
}

HRESULT CScanner::LoadSettingsWorker(VARIANT* args, int, HANDLE) {
  const BSTR fileName = args[0].bstrVal;
  TAV_TRACE(kLoadSettings.method, kLoadSettings.format, fileName);
  // The file is loaded into a temporary collection made from this session, not into the session
  // itself. A file that cannot be read, or values the scanner refuses, thus leave the session's
  // settings as they were. A result of 0 or less means that no collection was made.
  const int temporary = kRecCreateSettingsCollection(m_session);
  HRESULT hr = temporary > 0 ? S_OK : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = fileName ? kRecSettingLoadW(temporary, fileName) : E_INVALIDARG;
  if (SUCCEEDED(hr)) hr = kRecSetScannerSelectedA(temporary, m_name.c_str(), 0);
  if (SUCCEEDED(hr)) {
    // The lock covers the steps that work with the device and copy the values; loading the file
    // and choosing the scanner in the temporary collection happen before it is taken.
    CScannerLock lock;
    hr = kRecSetScanErrorMode(temporary, 1);
    // Applied before the copy, so values reach the session only after the scanner has accepted
    // them.
    if (SUCCEEDED(hr)) hr = kRecSetScanParamsBySettings(temporary);
    if (SUCCEEDED(hr)) hr = kRecSettingCopyValues(m_handle, temporary, m_session, 1);
  }
  // Runs after a failure too, as long as the collection was created.
  if (temporary > 0) kRecDeleteSettingsCollection(temporary);
  return Finish(_tavTrace, hr);
}

STDMETHODIMP CScanner::SaveSettings(BSTR FileName) {
  TAV_TRACE("Scanner.SaveSettings", "FileName=%ws", FileName);
  // Writes the settings below this scanner's handle as this session holds them. It works on the
  // calling thread and does not select the scanner.
  const HRESULT hr = FileName ? kRecSettingSaveW(m_session, m_handle, FileName, 0, 0) : E_INVALIDARG;
  if (FAILED(hr)) TAV_ERROR(": function failed! hr=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CScanner::ReserveScanner() {
  TAV_TRACE("Scanner.ReserveScanner", "");
  // Nothing is held between calls, which S_FALSE tells the caller. The engine reservation is made
  // and given back inside ScanPagesWorker.
  TAV_RETURN(S_FALSE);
}

STDMETHODIMP CScanner::ReleaseScanner() {
  TAV_TRACE("Scanner.ReleaseScanner", "");
  TAV_RETURN(S_FALSE);
}

// ---------------------------------------------------------------------------
// Clones and copies.

STDMETHODIMP CScanner::CloneAt(ISettingManager* SettingManager, IScanner** Scanner) {
  TAV_TRACE("Scanner.CloneAt", "pSettingManager=0x%x", SettingManager);
  if (!SettingManager) {
    TAV_RECORD(morlisk::kError, "CScanners.CloneAt: invalid argument!");
    TAV_RETURN(E_INVALIDARG);
  }
  if (!Scanner) TAV_RETURN(E_POINTER);
  *Scanner = nullptr;
  LONG session = 0;
  HRESULT hr = tav::scan::SettingManagerSession(SettingManager, &session);
  // The clone shares the owner, name and settings handle and differs in its session. No values are
  // copied: the clone simply reads those of the other session.
  if (SUCCEEDED(hr)) hr = Create(m_pOwner, m_name, m_handle, session, Scanner);
  if (FAILED(hr)) TAV_ERROR(": function failed! hr=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CScanner::CopyTo(ISettingManager* SettingManager) {
  TAV_TRACE("Scanner.CopyTo", "pSettingManager=0x%x", SettingManager);
  if (!SettingManager) {
    TAV_RECORD(morlisk::kError, "CScanners.CopyTo: invalid argument!");
    TAV_RETURN(E_INVALIDARG);
  }
  // Copying settings does not need the device, so there is no thread switch and no selection, just
  // the lock. The third argument of the copy is the target: the values go from this session to the
  // manager's.
  CScannerLock lock;
  LONG session = 0;
  HRESULT hr = tav::scan::SettingManagerSession(SettingManager, &session);
  if (SUCCEEDED(hr)) hr = kRecSettingCopyValues(m_handle, m_session, session, 1);
  if (FAILED(hr)) TAV_ERROR(": function failed! hr=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CScanner::CopyFrom(ISettingManager* SettingManager) {
  VARIANT args[1];
  PackIn(args[0], SettingManager);
  return Switched(kCopyFrom, &CScanner::CopyFromWorker, args, 1, SettingManager);
}

HRESULT CScanner::CopyFromWorker(VARIANT* args, int, HANDLE) {
  IDispatch* manager = args[0].pdispVal;
  TAV_TRACE(kCopyFrom.method, kCopyFrom.format, manager);
  if (!manager) {
    TAV_RECORD(morlisk::kError, "CScanners.CopyFrom: invalid argument!");
    TAV_RETURN(E_INVALIDARG);
  }
  // Needs the scanner selected, unlike CopyTo, because the copied values are also applied to it.
  CScannerSelection guard(m_name, m_session, CScannerThreadPool::SelectionLock());
  HRESULT hr = guard.Status();
  LONG session = 0;
  if (SUCCEEDED(hr)) hr = tav::scan::SettingManagerSession(manager, &session);
  // The same call as in CopyTo with the sessions swapped: the manager's values overwrite this
  // session's.
  if (SUCCEEDED(hr)) hr = kRecSettingCopyValues(m_handle, session, m_session, 1);
  // The copy changes stored settings only; this step brings the scanner into line with them.
  if (SUCCEEDED(hr)) hr = kRecSetScanParamsBySettings(m_session);
  return Finish(_tavTrace, hr);
}

// ---------------------------------------------------------------------------
// Selection.

STDMETHODIMP CScanner::Select() { return Switched(kSelect, &CScanner::SelectWorker, nullptr, 0); }

HRESULT CScanner::SelectWorker(VARIANT*, int, HANDLE) {
  TAV_TRACE(kSelect.method, kSelect.format);
  HRESULT hr = S_OK;
  {
    // Takes the plain lock and not the selection guard, because the choice made here has to last
    // beyond the call. The block ends before the collection is told, so its handlers do not run
    // under this lock.
    CScannerLock lock;
    hr = kRecSetScannerSelectedA(m_session, m_name.c_str(), 0);
    kRecScannerWizardByNameA(nullptr, m_name.c_str(), 0, 1);
  }
  NotifySelection();
  return Finish(_tavTrace, hr, kRecerrFailure);
}

SCANNER_OUT(get_Selected, VARIANT_BOOL, kSelected, &CScanner::SelectedWorker)

HRESULT CScanner::SelectedWorker(VARIANT* args, int, HANDLE) {
  VARIANT_BOOL* out = Out<VARIANT_BOOL>(args[0]);
  TAV_TRACE(kSelected.method, kSelected.format, out);
  if (!out) return Refuse(_tavTrace, kSelected);
  *out = VARIANT_FALSE;
  CScannerLock lock;
  LPCSTR selected = nullptr;
  const HRESULT hr = kRecGetScannerSelectedA(m_session, &selected);
  // A null or empty name means that no scanner is selected. The comparison is exact, including
  // case, and the output was set to VARIANT_FALSE beforehand, so a failure also reads as not
  // selected.
  if (SUCCEEDED(hr) && selected && *selected && std::strcmp(selected, m_name.c_str()) == 0) *out = VARIANT_TRUE;
  return Finish(_tavTrace, hr, kRecerrFailure);
}

STDMETHODIMP CScanner::Unselect() {
  TAV_TRACE(kUnselect.method, kUnselect.format);
  VARIANT_BOOL selected = VARIANT_FALSE;
  // The engine's call to unselect takes a session and no name, so it would drop whichever scanner
  // is selected. Asking first makes this a successful no-op for a scanner that is not the selected
  // one.
  HRESULT hr = get_Selected(&selected);
  if (SUCCEEDED(hr) && selected == VARIANT_TRUE) hr = CThreadSwitch<CScanner>(this, &CScanner::UnselectWorker, nullptr, 0).Run();
  TAV_RETURN(hr);
}

HRESULT CScanner::UnselectWorker(VARIANT*, int, HANDLE) {
  TAV_TRACE(kUnselect.method, kUnselect.format);
  HRESULT hr = S_OK;
  {
    CScannerLock lock;
    hr = kRecSetScannerUnselected(m_session);
  }
  NotifySelection();
  return Finish(_tavTrace, hr, kRecerrFailure);
}

// ---------------------------------------------------------------------------
// Page scanning.

STDMETHODIMP CScanner::ScanPages(BSTR FileName, LONG Format, VARIANT_BOOL Asynchronously, VARIANT_BOOL Append) {
  // In both modes the pages are scanned by ScanPagesWorker on another thread. A synchronous caller
  // stays here and serves the worker's requests in the loop below, so its event handlers run on
  // its own thread. An asynchronous caller returns at once, and the worker fires the events
  // itself.
  TAV_TRACE(kScanPages.method, kScanPages.format, FileName, Format, Asynchronously, Append);
  const bool async = Asynchronously == VARIANT_TRUE;
  VARIANT_BOOL flag = VARIANT_TRUE;
  LONG percent = 0;
  LONG final = S_OK;
  HANDLE events[4] = {};  // done, continue, progress, answer
  HRESULT hr = S_OK;
  // The events are needed only for the synchronous exchange; an asynchronous call packs null
  // handles, which its worker does not use. They are manual-reset, so each side must reset what it
  // has consumed.
  for (int i = 0; !async && i < 4 && SUCCEEDED(hr); ++i) {
    events[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!events[i]) hr = E_OUTOFMEMORY;
  }
  VARIANT args[kScanArgs];  // the worker reads them until it reports the end
  if (SUCCEEDED(hr)) {
    PackIn(args[kFileName], FileName);
    PackIn(args[kFormat], Format);
    PackIn(args[kAsync], Asynchronously);
    PackIn(args[kAppend], Append);
    // Slot 4 gets the "done" event, 5 "continue", 6 "progress" and 7 "answer".
    for (int i = 0; i < 4; ++i) PackHandle(args[kDone + i], events[i]);
    PackOut(args[kPercent], &percent);
    PackOut(args[kFlag], &flag);
    PackOut(args[kFinal], &final);
    hr = CThreadSwitch<CScanner>(this, &CScanner::ScanPagesWorker, args, kScanArgs).Run();
  }
  while (!async && SUCCEEDED(hr)) {
    // Waits for the first three events only; the fourth is the one this thread sets. If several
    // are signalled, the lowest index is reported.
    const DWORD signalled = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    if (signalled == WAIT_OBJECT_0 + 1) {
      // Reset before the answer is given: once answered, the worker may raise the same request
      // again, and a later reset would wipe it out and leave both threads waiting.
      ResetEvent(events[1]);
      FireContinue(&flag);
      SetEvent(events[3]);
    } else if (signalled == WAIT_OBJECT_0 + 2) {
      ResetEvent(events[2]);
      FireProgress(percent, &flag);
      SetEvent(events[3]);
    } else {
      // The worker stored the result before it raised "done", so final is complete here and
      // becomes the result of the call.
      FireFinished(final);
      hr = final;
      break;
    }
  }
  // The worker does not touch these handles after raising "done", so they can be closed. After a
  // failed creation the missing ones are still null and are skipped.
  for (HANDLE event : events)
    if (event) CloseHandle(event);
  if (FAILED(hr)) TAV_ERROR(": function failed! hr=", hr);
  TAV_RETURN(hr);
}

int CScanner::SyncProgress(const KRECPROGRESS* progress, void* context) {
  // Other kinds of progress are ignored; returning 0 lets the engine go on.
  if (progress->kind != 0) return 0;
  VARIANT* events = static_cast<VARIANT*>(context);  // the packed arguments from kDone on
  *Out<LONG>(events[kPercent - kDone]) = progress->percent;
  // The percentage is stored before the event is set, so the waiting thread reads the new number.
  // This thread then stops inside the engine's callback until the client's handler has answered,
  // which means a slow handler holds up the scan.
  SetEvent(events[kProgress - kDone].byref);
  WaitForSingleObject(events[kAnswer - kDone].byref, INFINITE);
  ResetEvent(events[kAnswer - kDone].byref);
  // A handler that clears the flag makes the callback return the engine's abort code, and the scan
  // ends with a failure.
  return *Out<VARIANT_BOOL>(events[kFlag - kDone]) == VARIANT_TRUE ? 0 : quenbase::API_PROCESS_ABORTED_ERR;
}

// Here the context is the scanner itself, not the argument array. The event is fired on the
// engine's calling thread with a fresh flag each time, so no other thread takes part.
int CScanner::AsyncProgress(const KRECPROGRESS* progress, void* context) {
  if (progress->kind != 0) return 0;
  VARIANT_BOOL flag = VARIANT_TRUE;
  static_cast<CScanner*>(context)->FireProgress(progress->percent, &flag);
  return flag == VARIANT_TRUE ? 0 : quenbase::API_PROCESS_ABORTED_ERR;
}

bool CScanner::AskContinue(bool async, VARIANT* events) {
  if (async) {
    VARIANT_BOOL flag = VARIANT_TRUE;
    FireContinue(&flag);
    return flag == VARIANT_TRUE;
  }
  // The same exchange as in SyncProgress, through the "continue" event. Both use one "answer"
  // event, which works because the worker waits out one request before it makes the next.
  SetEvent(events[kContinue - kDone].byref);
  WaitForSingleObject(events[kAnswer - kDone].byref, INFINITE);
  ResetEvent(events[kAnswer - kDone].byref);
  return *Out<VARIANT_BOOL>(events[kFlag - kDone]) == VARIANT_TRUE;
}

HRESULT CScanner::ScanPagesWorker(VARIANT* args, int, HANDLE done) {
  // The name is copied before the caller is released, since the BSTR belongs to the client. A null
  // name becomes an empty string and is refused below.
  const std::u16string fileName = args[kFileName].bstrVal ? std::u16string(args[kFileName].bstrVal) : std::u16string();
  const LONG format = args[kFormat].lVal;
  const bool async = args[kAsync].boolVal == VARIANT_TRUE;
  const bool append = args[kAppend].boolVal == VARIANT_TRUE;
  // The wrapper's frame is gone once an asynchronous call has started: only a synchronous
  // worker keeps pointers into it.
  VARIANT* events = async ? nullptr : args + kDone;
  LONG* final = async ? nullptr : Out<LONG>(args[kFinal]);
  TAV_TRACE(kScanPages.method, kScanPages.format, fileName.c_str(), format, args[kAsync].boolVal, args[kAppend].boolVal);
  GetUnknown()->AddRef();  // the scanner outlives the scan
  SetEvent(done);          // the caller goes on at once, in both modes

  // The arguments are checked after the caller has been let go. An asynchronous client therefore
  // gets a bad name or format through the ScanFinished event and not as the return value of
  // ScanPages.
  HRESULT hr = fileName.empty() ? E_INVALIDARG : S_OK;
  int multipage = 0;
  if (SUCCEEDED(hr)) hr = kRecIsMultipageImgFileFormat(format, &multipage);
  // Appending needs a format that can hold several pages.
  if (SUCCEEDED(hr) && append && !multipage) hr = E_INVALIDARG;
  int own = 0;
  if (SUCCEEDED(hr)) {
    // The scan works on a settings collection of its own, made from the session. ScanLoop changes
    // image settings and installs a callback in it, and all that disappears with the collection,
    // leaving the session alone.
    own = kRecCreateSettingsCollection(m_session);
    if (own <= 0) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) hr = kRecSetScannerSelectedA(own, m_name.c_str(), 0);
  // Assigns hr inside the condition and remembers whether the reservation was made, so a failed
  // one is not released below.
  const bool reserved = SUCCEEDED(hr) && SUCCEEDED(hr = kRecReserveScanner(own));
  if (SUCCEEDED(hr))
    hr = ScanLoop(own, fileName, format, async, append, multipage != 0, events);
  // Released before the collection is deleted, because the release still needs its id.
  if (reserved) kRecReleaseScanner(own);
  if (own > 0) kRecDeleteSettingsCollection(own);

  // The event is fired while the extra reference is still held; after Release the scanner may be
  // gone, so the result waits in a local.
  if (async) {
    FireFinished(hr);
    const HRESULT result = Finish(_tavTrace, hr);
    GetUnknown()->Release();
    return result;
  }
  // The waiting caller holds the scanner until it is told: the reference goes first, so
  // the scanner never outlives the call on this thread.
  *final = hr;
  const HRESULT result = Finish(_tavTrace, hr);
  GetUnknown()->Release();
  // The last step that touches the caller's frame. As soon as "done" is raised, ScanPages may
  // return and its arguments, events and variables are gone.
  SetEvent(events[0].byref);
  return result;
}

// Prepares the private settings, then loads and saves page after page. One sheet is scanned from a
// source without a feeder; with a feeder the loop runs until it reports no more paper, the client
// says stop or a step fails.
HRESULT CScanner::ScanLoop(int own, const std::u16string& fileName, LONG format, bool async, bool append,
                           bool multipage, VARIANT* events) {
  HRESULT hr = kRecSetScanErrorMode(own, 1);
  if (SUCCEEDED(hr)) hr = kRecSetScanParamsBySettings(own);
  // Paired by position with values below, so the two lists must stay equally long and in the same
  // order. The fourth entry, kRecSetImgDeskew, gets 1 and the last, kRecSetImgConvMode, gets 2.
  // The loop stops at the first call that fails.
  RECERR (*const fixed[])(int, int) = {kRecSetImgDownsample, kRecSetFaxCorrection, kRecSetImgInvert,
                                        kRecSetImgDeskew,     kRecSetImgSlope,      kRecSetImgRotation,
                                        kRecSetImgResolEnhancement, kRecSetImgDespeckleMode, kRecSetImgConvMode};
  const int values[] = {0, 0, 0, 1, 0, 1, 0, 0, 2};
  for (size_t i = 0; i < std::size(fixed) && SUCCEEDED(hr); ++i) hr = fixed[i](own, values[i]);
  int source = 1;
  if (SUCCEEDED(hr)) hr = kRecGetScanPaperSource(own, &source);
  // The source counts as a feeder if bit 0x04 or 0x10 is set: 0x204 & 0x14 is 4, so it is one,
  // while the start value 1 gives 0.
  const bool feeder = (source & 0x14) != 0;
  // Callback and context belong together: AsyncProgress casts the context to the scanner,
  // SyncProgress to the argument slots. Installed last, so an earlier failure can return without
  // having to remove it.
  if (SUCCEEDED(hr))
    hr = async ? kRecSetCBProgMon(own, &CScanner::AsyncProgress, this) : kRecSetCBProgMon(own, &CScanner::SyncProgress, events);
  if (FAILED(hr)) return hr;

  HIMGFILE file = nullptr;
  for (int page = 1;; ++page) {
    HIMG image = nullptr;
    hr = kRecLoadImg(own, kRecScannerImgFile(), &image, 0);
    int status = 0;
    // Asked after each page, because it decides both whether to go on and how this page's file is
    // named. Without a feeder the status stays 0, so more is false.
    if (SUCCEEDED(hr) && feeder) hr = kRecGetScanADF(own, &status);
    const bool more = status == 2 || status == 4;
    if (SUCCEEDED(hr) && multipage) {
      // The file is opened once the first page has been scanned, so a scan that fails at the start
      // does not touch an existing one.
      if (!file) hr = kRecOpenImgFileW(fileName.c_str(), &file, 2, format);
      // The last argument is 0 just for the first page of a scan that does not append; later pages
      // add to what this scan has written.
      if (SUCCEEDED(hr)) hr = kRecSaveImgForce(own, file, format, image, 1, append || page > 1 ? 1 : 0);
    } else if (SUCCEEDED(hr)) {
      // Three sheets saved to "scan.tif" become scan0001.tif, scan0002.tif and scan0003.tif. A
      // single sheet keeps the plain name, even from the feeder, because nothing follows page 1.
      const std::u16string name = feeder && (more || page != 1) ? Numbered(fileName, page) : fileName;
      hr = kRecSaveImgForceFW(own, name.c_str(), format, image, 1, 0);
    }
    // Freed in each round, before the exits below, so a failed save does not leak the image.
    if (image) kRecFreeImg(image);
    if (!feeder || FAILED(hr) || !more) break;
    // The client is asked only when another sheet is waiting. Saying no ends the loop with hr
    // still a success, and the pages saved so far remain.
    if (!AskContinue(async, events)) break;
  }
  if (file) kRecCloseImgFile(file);
  // The callback is removed before the loop returns, because its context, in a synchronous scan,
  // points into a frame that will soon be gone.
  kRecSetCBProgMon(own, nullptr, nullptr);
  return hr;
}
