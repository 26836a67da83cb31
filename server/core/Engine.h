// The root object of the object model: the one engine a client creates. It starts the
// engine library and the hub (Init), answers the engine-wide properties and methods, hands
// out the engine's collections, and fires module-state and help events to its sinks.
#pragma once

#include <atomic>
#include <cstdint>

#include "../settings/Converters.h"
#include "../settings/SettingManager.h"
#include "CachedTearOffObject.h"
#include "EngineClassFactorySingleton.h"
#include "ErrorInfoImpl.h"
#include "HubEventHandler.h"
#include "HubPtr.h"
#include "../languages/BarcodeTypes.h"
#include "../languages/ModuleInfos.h"
#include "../languages/RecognitionLanguages.h"
#include "../languages/SpellLanguages.h"
#include "../languages/UDManager.h"
#include "../languages/UILanguages.h"
#include "../languages/VerticalDictionaries.h"
#include "Tavrelix.h"
#include "TavrelixProxies.h"
#include "atl/atl.h"
#include "documents/Documents.h"
#include "pages/ImageFiles.h"
#include "resource.h"
#include "scanning/Scanners.h"

class CEngine : public ATL::IDispatchImpl<IEngine, &IID_IEngine, &LIBID_Tavrelix, 9, 0>,
                public CErrorInfoImpl<&CLSID_Engine, &IID_IEngine>,
                public ATL::IProvideClassInfo2Impl<&CLSID_Engine, &DIID_DEngineEvents, &LIBID_Tavrelix, 9, 0>,
                public ATL::IConnectionPointContainerImpl<CEngine>,
                public CProxyIEngineEvents<CEngine>,
                public CProxyDEngineEvents<CEngine>,
                public _IPrivateEngine,
                public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                public ATL::CComCoClass<CEngine, &CLSID_Engine> {
 public:
  CEngine();
  ~CEngine();

  DECLARE_REGISTRY_RESOURCEID(IDR_ENGINE)
  DECLARE_CLASSFACTORY_EX(CEngineClassFactorySingleton)
  DECLARE_NOT_AGGREGATABLE(CEngine)
  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // Cached collections join this map (between _IPrivateEngine and ISupportErrorInfo) as
  // their subsystems supply them.
  BEGIN_COM_MAP(CEngine)
  COM_INTERFACE_ENTRY(IEngine)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(_IPrivateEngine)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IModuleInfos, CCachedTearOffObject<CModuleInfos>, m_pModuleInfos)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IUILanguages, CCachedTearOffObject<CUILanguages>, m_pUILanguages)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IRecognitionLanguages, CCachedTearOffObject<CRecognitionLanguages<CEngine>>,
                                    m_pRecognitionLanguages)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_ISpellLanguages, CCachedTearOffObject<CSpellLanguages>, m_pSpellLanguages)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IBarcodeTypes, CCachedTearOffObject<CBarcodeTypes<CEngine>>, m_pBarcodeTypes)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IVerticalDictionaries, CCachedTearOffObject<CVerticalDictionaries<CEngine>>,
                                    m_pVerticalDictionaries)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IDocuments, CCachedTearOffObject<CDocuments>, m_pDocuments)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID__IPrivateDocuments, CCachedTearOffObject<CDocuments>, m_pDocuments)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_ISettingManager, CCachedTearOffObject<CSettingManager<CEngine>>,
                                    m_pSettingManager)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID__IPrivateSettingManager, CCachedTearOffObject<CSettingManager<CEngine>>,
                                    m_pSettingManager)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IConverters, CCachedTearOffObject<CConverters>, m_pConverters)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID__IPrivateConverters, CCachedTearOffObject<CConverters>, m_pConverters)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IScanners, CCachedTearOffObject<CScanners>, m_pScanners)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID__IPrivateScanners, CCachedTearOffObject<CScanners>, m_pScanners)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IImageFiles, CCachedTearOffObject<CImageFiles>, m_pImageFiles)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID__IPrivateImageFiles, CCachedTearOffObject<CImageFiles>, m_pImageFiles)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(IProvideClassInfo2)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CEngine)
  CONNECTION_POINT_ENTRY(IID_IEngineEvents)
  CONNECTION_POINT_ENTRY(DIID_DEngineEvents)
  END_CONNECTION_POINT_MAP()

  // A collection of the map's cache, queried for its interface (created on first request).
  template <class I>
  HRESULT CachedCollection(I** collection);

  // The map walk: the engine's own interfaces without the lock, every other identifier
  // (the cached collections) under the engine's critical section.
  static HRESULT WINAPI InternalQueryInterface(void* pThis, const ATL::_ATL_INTMAP_ENTRY* entries, REFIID iid,
                                               void** ppv);

  using CErrorInfoImpl<&CLSID_Engine, &IID_IEngine>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // S_OK once Init has succeeded; else the record and 0x8004C003.
  HRESULT IsInitialized();

  // IEngine
  STDMETHOD(get_Version)(LONG* Ver) override;
  STDMETHOD(put_WindowHandle)(LONG_PTR Handle) override;
  STDMETHOD(get_WindowHandle)(LONG_PTR* Handle) override;
  STDMETHOD(put_ProductName)(BSTR Name) override;
  STDMETHOD(get_ProductName)(BSTR* Name) override;
  STDMETHOD(put_TimeOut)(LONG Milliseconds) override;
  STDMETHOD(get_TimeOut)(LONG* Milliseconds) override;
  STDMETHOD(get_Documents)(struct IDocuments** Documents) override;
  STDMETHOD(get_ModuleInfos)(struct IModuleInfos** ModuleInfos) override;
  STDMETHOD(get_UILanguages)(struct IUILanguages** UILanguages) override;
  STDMETHOD(get_Scanners)(struct IDispatch** Scanners) override;
  STDMETHOD(get_Converters)(IConverters** Converters) override;
  STDMETHOD(get_VerticalDictionaries)(struct IVerticalDictionaries** VerticalDictionaries) override;
  STDMETHOD(get_RecognitionLanguages)(struct IRecognitionLanguages** RecognitionLanguages) override;
  STDMETHOD(get_SpellLanguages)(struct ISpellLanguages** SpellLanguages) override;
  STDMETHOD(get_BarcodeTypes)(struct IBarcodeTypes** BarcodeTypes) override;
  STDMETHOD(get_ImageFiles)(struct IDispatch** ImageFiles) override;
  STDMETHOD(get_MemoryBitmaps)(struct IDispatch** MemoryBitmaps) override;
  STDMETHOD(get_UILang)(LONG* Lang) override;
  STDMETHOD(put_UILang)(LONG Lang) override;
  STDMETHOD(get_UDManager)(struct IUDManager** UDManager) override;
  STDMETHOD(get_SettingManager)(ISettingManager** SettingManager) override;
  STDMETHOD(SetDialogFolderPath)(DIALOG_FOLDER Type, BSTR Path) override;
  STDMETHOD(GetDialogFolderPath)(DIALOG_FOLDER Type, BSTR* Path) override;
  STDMETHOD(get_ProcessID)(LONG* PID) override;
  STDMETHOD(Init)(BSTR CompanyName, BSTR ProductName) override;
  STDMETHOD(SetDefaults)() override;
  STDMETHOD(SaveSettings)(BSTR FileName) override;
  STDMETHOD(LoadSettings)(BSTR FileName) override;
  STDMETHOD(IsMultiPageFormat)(LONG ImgFileFormat, VARIANT_BOOL* Enabled) override;
  STDMETHOD(GetErrorInfo)(LONG Error, BSTR* Name, BSTR* Description) override;
  STDMETHOD(GetWFFileInfo)(BSTR FileName, struct IWFDescInfo** WFDescInfo) override;
  STDMETHOD(Links)(LINKTYPE Type, struct IDispatch** Links) override;
  STDMETHOD(GetEmptyWFInfo)(struct IWFDescInfo** WFDescInfo) override;

  // _IPrivateEngine
  STDMETHOD(get_DMPtr)(IUnknown** ppUnk) override;
  STDMETHOD(get_SessionID)(LONG* SessionID) override;
  STDMETHOD(LoadThresholdFile)(BSTR FileName, VARIANT_BOOL Strict, BSTR* WrongLine) override;
  STDMETHOD(ShowThresholdDialog)(LONG_PTR hWnd) override;

  // Hub event rows ("DLMManager" events of the hub's module manager).
  long OnModuleLoadStart(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnModuleLoadReady(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnModuleUnload(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnModuleLoadFailed(DM::IP<DM::_IDMEvent> event, const char* name);
  // Splits the module text at its last backslash into Path and Module and fires
  // ModuleStateChange.
  void OnModuleLoadHelper(const char* text, MODULESTATUS status);

  // The application library's callback: owner is the engine, data a help request.
  static void HelpNotify(uint64_t code, uint64_t owner, void* data);
  void FireHelp(HELPCALLER caller, HWND window, HELPTYPE type, LONG item);

 private:
  static const CHubEventRow<CEngine> kHubEvents[];

  void RegisterEvents();
  void UnRegisterEvents();
  // Init's steps 3 to 12; Unwind undoes what they did on failure.
  HRESULT StartHubAndEngine(const CFuncTrace& trace, const OLECHAR* company, const OLECHAR* product,
                            DM::IP<DM::IParams>& params, bool& engineStarted);
  HRESULT LoadHub(const CFuncTrace& trace, const OLECHAR* folder);
  HRESULT AddHubParams(const CFuncTrace& trace, DM::IParams* params, const OLECHAR* product);
  // Stops the hub and unloads its library; then, when it was started, the engine library.
  void Stop(bool engineStarted);
  HRESULT HubParams(DM::IP<DM::IParams>& params);
  template <class T>
  HRESULT SetHubParam(const char* name, T value);
  // The opening of a getter: IsInitialized, then a null out pointer refused with the
  // method's "Invalid input pointer" record and E_POINTER.
  HRESULT CheckReady(const CFuncTrace& trace, const void* out);
  // IsInitialized, then the remembered folder's key of type; outside 0 to 10 the method's
  // "Type parameter is invalid!" record and E_INVALIDARG.
  HRESULT FolderKeyOf(const CFuncTrace& trace, DIALOG_FOLDER type, const char*& key);
  // rc, after the method's record of a failing engine function.
  static HRESULT EngineResult(const CFuncTrace& trace, const char* function, HRESULT rc);
  // A new engine-owned workflow handler handed to build (IsInitialized's failure first).
  template <class Build>
  HRESULT NewWorkflowHandler(Build&& build);
  // The root of the setting tree; E_FAIL for a null handle.
  static HRESULT RootSetting(HSETTING& root);
  // A cached child's interface when the child exists (S_FALSE and null when it does not);
  // never creates it.
  template <class I>
  HRESULT CachedChild(IUnknown* const& field, REFIID iid, I** child);
  // The engine library's interface language for a LANGUAGES value.
  static HRESULT SetEngineUILang(LONG language);
  long OnModuleEvent(const char* method, const DM::IP<DM::_IDMEvent>& event, MODULESTATUS status);

  std::atomic<LONG> m_initialized{0};  // 1 after a successful Init
  HMODULE m_hubLibrary = nullptr;
  DM::IP<DM::IDuskmere> m_hub;
  // Cached collections, created by the map on first request and released by FinalRelease.
  IUnknown* m_pDocuments = nullptr;
  IUnknown* m_pSettingManager = nullptr;
  IUnknown* m_pConverters = nullptr;
  IUnknown* m_pModuleInfos = nullptr;
  IUnknown* m_pUILanguages = nullptr;
  IUnknown* m_pRecognitionLanguages = nullptr;
  IUnknown* m_pSpellLanguages = nullptr;
  IUnknown* m_pBarcodeTypes = nullptr;
  IUnknown* m_pVerticalDictionaries = nullptr;
  IUnknown* m_pMemoryBitmaps = nullptr;
  IUnknown* m_pImageFiles = nullptr;
  IUnknown* m_pScanners = nullptr;
  IUnknown* m_pFTM = nullptr;  // the aggregated free-threaded marshaler
};
