// One scanner the engine's scanning layer knows, in one settings session (the engine's, or
// a setting manager's after CloneAt). It holds the engine's name of the scanner, its
// setting node and the session, and nothing of the device: every member asks the engine.
// Members that reach the engine's scanning functions are switched: the interface method
// packs its arguments and runs its worker on a scanner worker thread, where the worker
// selects the scanner for its requests (CScannerSelection) and puts the previous
// selection back. ScanPages scans in a session of its own and fires the scanner events.
#pragma once

#include <string>

#include "core/ErrorInfoImpl.h"
#include "core/FuncTrace.h"
#include "Quenbase.h"
#include "Tavrelix.h"
#include "TavrelixProxies.h"
#include "ThreadSwitch.h"
#include "atl/atl.h"

class CScanners;

class CScanner : public ATL::IDispatchImpl<IScanner, &IID_IScanner, &LIBID_Tavrelix, 9, 0>,
                 public CErrorInfoImpl<&CLSID_Scanner, &IID_IScanner>,
                 public ATL::IProvideClassInfo2Impl<&CLSID_Scanner, &DIID_DScannerEvents, &LIBID_Tavrelix, 9, 0>,
                 public ATL::IConnectionPointContainerImpl<CScanner>,
                 public CProxyIScannerEvents<CScanner>,
                 public CProxyDScannerEvents<CScanner>,
                 public _IPrivateScanner,
                 public ATL::CComTearOffObjectBase<CScanners, ATL::CComMultiThreadModel> {
 public:
  static constexpr const char16_t* kEventTraceName = u"Scanner";

  CScanner();
  virtual ~CScanner();

  BEGIN_COM_MAP(CScanner)
  COM_INTERFACE_ENTRY(IScanner)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(_IPrivateScanner)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(IProvideClassInfo2)
  COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CScanner)
  CONNECTION_POINT_ENTRY(IID_IScannerEvents)
  CONNECTION_POINT_ENTRY(DIID_DScannerEvents)
  END_CONNECTION_POINT_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_Scanner, &IID_IScanner>::Error;
  using Worker = HRESULT (CScanner::*)(VARIANT* args, int count, HANDLE done);

  // A new scanner of owner for the engine's name, setting node and session.
  static HRESULT Create(CScanners* owner, const std::string& name, HSETTING handle, LONG session, IScanner** scanner);

  HRESULT FinalConstruct();
  void FinalRelease();

  // IScanner
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_Version)(BSTR* Version) override;
  STDMETHOD(get_Initialized)(VARIANT_BOOL* Initialized) override;
  STDMETHOD(get_Scanning)(VARIANT_BOOL* Scanning) override;
  STDMETHOD(get_AvailableUIModes)(RSDST* AvailableUIModes) override;
  STDMETHOD(get_AvailablePaperSources)(RSDPS* AvailablePaperSources) override;
  STDMETHOD(get_PaperSource)(RSDPS* PaperSource) override;
  STDMETHOD(put_PaperSource)(RSDPS PaperSource) override;
  STDMETHOD(get_AvailableADFModes)(RSDPS* AvailableADFModes) override;
  STDMETHOD(get_ADFMode)(RSDPS* ADFMode) override;
  STDMETHOD(put_ADFMode)(RSDPS ADFMode) override;
  STDMETHOD(get_AvailableDuplexModes)(RSDDX* AvailableDuplexModes) override;
  STDMETHOD(get_DuplexMode)(RSDDX* DuplexMode) override;
  STDMETHOD(put_DuplexMode)(RSDDX DuplexMode) override;
  STDMETHOD(get_AvailableResolutions)(RSDRS* AvailableResolutions) override;
  STDMETHOD(get_Resolution)(LONG* Resolution) override;
  STDMETHOD(put_Resolution)(LONG Resolution) override;
  STDMETHOD(get_AvailableOrientations)(RSDOR* AvailableOrientations) override;
  STDMETHOD(get_Orientation)(RSDOR* Orientation) override;
  STDMETHOD(put_Orientation)(RSDOR Orientation) override;
  STDMETHOD(get_AvailableAutoBrightness)(VARIANT_BOOL* AvailableAutoBrightness) override;
  STDMETHOD(get_BrightnessMax)(LONG* BrightnessMax) override;
  STDMETHOD(get_BrightnessDefault)(LONG* BrightnessDefault) override;
  STDMETHOD(GetBrightness)(VARIANT_BOOL Percent, LONG* Brightness) override;
  STDMETHOD(SetBrightness)(VARIANT_BOOL Percent, LONG Brightness) override;
  STDMETHOD(get_ContrastMax)(LONG* ContrastMax) override;
  STDMETHOD(get_ContrastDefault)(LONG* ContrastDefault) override;
  STDMETHOD(GetContrast)(VARIANT_BOOL Percent, LONG* Contrast) override;
  STDMETHOD(SetContrast)(VARIANT_BOOL Percent, LONG Contrast) override;
  STDMETHOD(get_AvailableColorModes)(RSDII* AvailableColorModes) override;
  STDMETHOD(get_ColorMode)(RSDII* ColorMode) override;
  STDMETHOD(put_ColorMode)(RSDII ColorMode) override;
  STDMETHOD(get_AvailableDropouts)(RSDLC* AvailableDropouts) override;
  STDMETHOD(get_Dropout)(RSDLC* Dropout) override;
  STDMETHOD(put_Dropout)(RSDLC Dropout) override;
  STDMETHOD(get_ADFStatus)(RSDAS* ADFStatus) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(Init)(VARIANT_BOOL Asynchronously, BSTR FileName) override;
  STDMETHOD(SetDefaults)() override;
  STDMETHOD(SaveSettings)(BSTR FileName) override;
  STDMETHOD(LoadSettings)(BSTR FileName) override;
  STDMETHOD(ResetScanner)() override;
  STDMETHOD(ReserveScanner)() override;
  STDMETHOD(ReleaseScanner)() override;
  STDMETHOD(GetUIMode)(VARIANT_BOOL* Keep, RSDST* UIMode) override;
  STDMETHOD(SetUIMode)(RSDST UIMode, VARIANT_BOOL Keep) override;
  STDMETHOD(GetScannerSize)(LONG* Width, LONG* Height) override;
  STDMETHOD(GetFlatbedSize)(LONG* Width, LONG* Height) override;
  STDMETHOD(GetADFSize)(LONG* Width, LONG* Height) override;
  STDMETHOD(GetTransparencySize)(LONG* Width, LONG* Height) override;
  STDMETHOD(IsPaperSizeSupported)(RSDPP PaperSize, VARIANT_BOOL Portrait, RSDPS PaperSource,
                                  VARIANT_BOOL* Supported) override;
  STDMETHOD(SetPaperSize)(LONG Width, LONG Height) override;
  STDMETHOD(GetPaperSize)(LONG* Width, LONG* Height) override;
  STDMETHOD(SetScanArea)(LONG left, LONG top, LONG Width, LONG Height) override;
  STDMETHOD(GetScanArea)(LONG* left, LONG* top, LONG* Width, LONG* Height) override;
  STDMETHOD(PreloadADF)() override;
  STDMETHOD(UnloadADF)() override;
  STDMETHOD(ReloadADF)() override;
  STDMETHOD(ScanPages)(BSTR FileName, LONG Format, VARIANT_BOOL Asynchronously, VARIANT_BOOL Append) override;
  STDMETHOD(get_PaperSizeAdjustable)(VARIANT_BOOL* Adjustable) override;
  STDMETHOD(get_MarginsAdjustable)(VARIANT_BOOL* Adjustable) override;
  STDMETHOD(GetStandardPaperSize)(RSDPP PaperSize, LONG* Width, LONG* Height) override;
  STDMETHOD(CloneAt)(ISettingManager* SettingManager, IScanner** Scanner) override;
  STDMETHOD(CopyTo)(ISettingManager* SettingManager) override;
  STDMETHOD(CopyFrom)(ISettingManager* SettingManager) override;
  STDMETHOD(Select)() override;
  STDMETHOD(get_Selected)(VARIANT_BOOL* Selected) override;
  STDMETHOD(SupportedPapers)(RSDPS PaperSource, SAFEARRAY** Papers) override;
  STDMETHOD(Unselect)() override;

  // Raw capabilities and parameters by the engine's numbers, outside the type library.
  virtual HRESULT get_Capa(LONG Capa, LONG* plValue);
  virtual HRESULT get_Param(LONG lParam, LONG* plValue);
  virtual HRESULT put_Param(LONG Param, LONG lValue);

  // _IPrivateScanner
  STDMETHOD(get_SessionID)(LONG* SessionID) override;

  // One switched member as a table row: its names, its argument format and its engine
  // function; the worker templates below run every member of a family.
  struct Member {
    const char* method;  // "Scanner.get_Resolution"
    const char* name;    // "get_Resolution"
    const char* format;  // "Resolution=0x%x"
  };
  // A getter of one value. Direct: the caller's variable itself goes to the engine and is
  // masked afterwards (mask 0: not masked). Copied: a local starting at init, stored
  // whatever the result. Flag: as copied, VARIANT_TRUE when not 0.
  enum class Form { kDirect, kCopied, kFlag };
  struct Getter {
    Member member;
    RECERR (*engine)(int, int*);
    Form form;
    int mask;
    int init;
  };
  // A setter: the value (masked when mask is not 0), or with merge the engine's word with
  // the mask's bits replaced by the value's.
  struct Setter {
    Member member;
    RECERR (*engine)(int, int);
    int mask;
    bool merge;
  };
  struct Sizer {
    Member member;
    RECERR (*engine)(int, KRECSCANSIZE*);
  };
  struct Action {
    Member member;
    RECERR (*engine)(int);
  };
  // Brightness and contrast: percent or steps by the Percent flag.
  struct Toned {
    Member member;
    RECERR (*percent)(int, int*);
    RECERR (*steps)(int, int*);
  };
  struct ToneSetter {
    Member member;
    RECERR (*percent)(int, int);
    RECERR (*steps)(int, int);
  };
  // A value by the engine's number of it (raw capabilities and parameters).
  struct Keyed {
    Member member;
    RECERR (*engine)(int, int, unsigned int*);
  };

  template <const Getter& D>
  HRESULT GetWorker(VARIANT* args, int count, HANDLE done);
  template <const Setter& D>
  HRESULT SetWorker(VARIANT* args, int count, HANDLE done);
  template <const Sizer& D>
  HRESULT SizeWorker(VARIANT* args, int count, HANDLE done);
  template <const Action& D>
  HRESULT ActionWorker(VARIANT* args, int count, HANDLE done);
  template <const Toned& D>
  HRESULT TonedWorker(VARIANT* args, int count, HANDLE done);
  template <const ToneSetter& D>
  HRESULT ToneSetWorker(VARIANT* args, int count, HANDLE done);
  template <const Keyed& D>
  HRESULT KeyedWorker(VARIANT* args, int count, HANDLE done);
  template <int Bit>
  HRESULT AdjustableWorker(VARIANT* args, int count, HANDLE done);

  HRESULT VersionWorker(VARIANT* args, int count, HANDLE done);
  HRESULT InitializedWorker(VARIANT* args, int count, HANDLE done);
  HRESULT ScanningWorker(VARIANT* args, int count, HANDLE done);
  HRESULT InitWorker(VARIANT* args, int count, HANDLE done);
  HRESULT SetDefaultsWorker(VARIANT* args, int count, HANDLE done);
  HRESULT LoadSettingsWorker(VARIANT* args, int count, HANDLE done);
  HRESULT GetUIModeWorker(VARIANT* args, int count, HANDLE done);
  HRESULT SetUIModeWorker(VARIANT* args, int count, HANDLE done);
  HRESULT IsPaperSizeSupportedWorker(VARIANT* args, int count, HANDLE done);
  HRESULT SetPaperSizeWorker(VARIANT* args, int count, HANDLE done);
  HRESULT SetScanAreaWorker(VARIANT* args, int count, HANDLE done);
  HRESULT GetScanAreaWorker(VARIANT* args, int count, HANDLE done);
  HRESULT CopyFromWorker(VARIANT* args, int count, HANDLE done);
  HRESULT SelectWorker(VARIANT* args, int count, HANDLE done);
  HRESULT SelectedWorker(VARIANT* args, int count, HANDLE done);
  HRESULT UnselectWorker(VARIANT* args, int count, HANDLE done);
  HRESULT SupportedPapersWorker(VARIANT* args, int count, HANDLE done);
  HRESULT PutParamWorker(VARIANT* args, int count, HANDLE done);
  HRESULT ScanPagesWorker(VARIANT* args, int count, HANDLE done);

  // The progress callbacks of a scan: synchronous (context: the wrapper's packed
  // arguments from the events on) and asynchronous (context: the scanner).
  static int SyncProgress(const KRECPROGRESS* progress, void* context);
  static int AsyncProgress(const KRECPROGRESS* progress, void* context);

 private:
  // The events, to the dual sinks first, then to the dispatch sinks.
  void FireInitFinished(HRESULT hr);
  void FireFinished(HRESULT hr);
  void FireContinue(VARIANT_BOOL* flag);
  void FireProgress(LONG percent, VARIANT_BOOL* flag);
  // Traces the entry, runs the worker on a pool thread, traces the exit.
  template <class... A>
  HRESULT Switched(const Member& member, Worker worker, VARIANT* args, int count, const A&... traced);
  // The worker's end: the failure record, the exit trace and the error setter.
  HRESULT Finish(const CFuncTrace& trace, HRESULT hr, const char* failure = ": function failed! hr=");
  // The answer to a null output: the record, the exit trace and E_POINTER's error.
  HRESULT Refuse(const CFuncTrace& trace, const Member& member);
  // The collection's own interfaces, through the owner.
  HRESULT Collection(REFIID iid, void** ppv);
  // Tells the collection that this scanner's session changed its selection.
  void NotifySelection();
  // One page scan loop of ScanPagesWorker, in the session own.
  HRESULT ScanLoop(int own, const std::u16string& fileName, LONG format, bool async, bool append, bool multipage,
                   VARIANT* events);
  // ScanContinue from the pool thread (asynchronous) or through the waiting caller.
  bool AskContinue(bool async, VARIANT* events);

  std::string m_name;
  HSETTING m_handle = 0;
  LONG m_session = 0;
  IUnknown* m_pFTM = nullptr;
};
