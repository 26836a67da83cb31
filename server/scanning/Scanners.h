// The engine's collection of the scanners the engine's scanning layer knows. It starts that
// layer with a configuration location and the application window, lists the scanners by
// index or name as new Scanner objects it owns, answers the selected scanner, runs the
// (silent) scanner wizard, loads and saves the scanners' settings, converts paper formats
// to sizes and fires the scanners events. Its switched members run on the scanner worker
// threads, whose pool its final release drains.
#pragma once

#include <string>

#include "core/ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "TavrelixProxies.h"
#include "ThreadSwitch.h"
#include "atl/atl.h"

class CEngine;

class CScanners : public ATL::IDispatchImpl<IScanners, &IID_IScanners, &LIBID_Tavrelix, 9, 0>,
                  public CErrorInfoImpl<&CLSID_Scanners, &IID_IScanners>,
                  public ATL::IConnectionPointContainerImpl<CScanners>,
                  public CProxyIScannersEvents<CScanners>,
                  public CProxyDScannersEvents<CScanners>,
                  public _IPrivateScanners,
                  public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  static constexpr const char16_t* kEventTraceName = u"Scanners";

  CScanners();
  ~CScanners();

  BEGIN_COM_MAP(CScanners)
  COM_INTERFACE_ENTRY(IScanners)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(_IPrivateScanners)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CScanners)
  CONNECTION_POINT_ENTRY(IID_IScannersEvents)
  CONNECTION_POINT_ENTRY(DIID_DScannersEvents)
  END_CONNECTION_POINT_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_Scanners, &IID_IScanners>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // IScanners
  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(VARIANT Item, IScanner** Scanner) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(put_ConfigFileLocation)(SCCFG_LOC Location) override;
  STDMETHOD(get_ConfigFileLocation)(SCCFG_LOC* Location) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(ScannerWizard)(BSTR ApplicationName, LONG_PTR hWnd, VARIANT_BOOL Asynchronously) override;
  STDMETHOD(LoadSettings)(BSTR FileName) override;
  STDMETHOD(SaveSettings)(BSTR FileName) override;
  STDMETHOD(GetPaperSize)(RSDPP PaperFormat, LONG* Width, LONG* Height) override;
  STDMETHOD(get_Selected)(ISettingManager* Setting, IScanner** Scanner) override;

  // _IPrivateScanners
  STDMETHOD(get_SessionID)(LONG* SessionID) override;
  STDMETHOD(SelectionChanged)(IScanner* Scanner) override;

  // Workers of the switched members (pool thread).
  HRESULT NewEnumWorker(VARIANT* args, int count, HANDLE done);
  HRESULT ItemWorker(VARIANT* args, int count, HANDLE done);
  HRESULT CountWorker(VARIANT* args, int count, HANDLE done);
  HRESULT InitScanning(VARIANT* args, int count, HANDLE done);
  HRESULT GetPaperSizeWorker(VARIANT* args, int count, HANDLE done);
  HRESULT SelectedWorker(VARIANT* args, int count, HANDLE done);
  HRESULT ScannerWizardWorker(VARIANT* args, int count, HANDLE done);
  HRESULT ScanQuit(VARIANT* args, int count, HANDLE done);

 private:
  using Switch = CThreadSwitch<CScanners>;

  // The events, to the dual sinks first, then to the dispatch sinks.
  void FireWizardFinished(HRESULT hr);
  void FireSettingsLoaded();
  void FireSelectionChanged(IScanner* scanner);
  // A new Scanner of this collection for the engine's name; its setting node must exist.
  HRESULT CreateScanner(const char* name, IScanner** scanner);
  // The application name of the wizard as narrow text.
  static std::string WizardName(BSTR applicationName);
  HRESULT ApplicationWindow(LONG_PTR* window);

  LONG m_location = -1;  // SCCFG_LOC last given to the engine, -1 before
  LONG m_initialized = 0;
  LONG_PTR m_window = 0;
  IUnknown* m_pFTM = nullptr;
  LONG m_session = 0;
};
