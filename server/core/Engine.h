// The root object of the object model. This file holds its construction and
// destruction and its place in the object map; its members answer E_NOTIMPL
// until they are built.
#pragma once

#include "EngineClassFactorySingleton.h"
#include "ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "resource.h"

class CEngine : public ATL::IDispatchImpl<IEngine, &IID_IEngine, &LIBID_Tavrelix, 9, 0>,
                public CErrorInfoImpl<&CLSID_Engine, &IID_IEngine>,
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

  BEGIN_COM_MAP(CEngine)
  COM_INTERFACE_ENTRY(IEngine)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  using CErrorInfoImpl<&CLSID_Engine, &IID_IEngine>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // IEngine
  STDMETHOD(get_Version)(LONG* Ver) override;
  STDMETHOD(put_WindowHandle)(LONG_PTR Handle) override;
  STDMETHOD(get_WindowHandle)(LONG_PTR* Handle) override;
  STDMETHOD(put_ProductName)(BSTR Name) override;
  STDMETHOD(get_ProductName)(BSTR* Name) override;
  STDMETHOD(put_TimeOut)(LONG Milliseconds) override;
  STDMETHOD(get_TimeOut)(LONG* Milliseconds) override;
  STDMETHOD(get_Documents)(struct IDispatch** Documents) override;
  STDMETHOD(get_ModuleInfos)(struct IDispatch** ModuleInfos) override;
  STDMETHOD(get_UILanguages)(struct IDispatch** UILanguages) override;
  STDMETHOD(get_Scanners)(struct IDispatch** Scanners) override;
  STDMETHOD(get_Converters)(struct IDispatch** Converters) override;
  STDMETHOD(get_VerticalDictionaries)
  (struct IDispatch** VerticalDictionaries) override;
  STDMETHOD(get_RecognitionLanguages)
  (struct IDispatch** RecognitionLanguages) override;
  STDMETHOD(get_SpellLanguages)(struct IDispatch** SpellLanguages) override;
  STDMETHOD(get_BarcodeTypes)(struct IDispatch** BarcodeTypes) override;
  STDMETHOD(get_ImageFiles)(struct IDispatch** ImageFiles) override;
  STDMETHOD(get_MemoryBitmaps)(struct IDispatch** MemoryBitmaps) override;
  STDMETHOD(get_UILang)(LONG* Lang) override;
  STDMETHOD(put_UILang)(LONG Lang) override;
  STDMETHOD(get_UDManager)(struct IDispatch** UDManager) override;
  STDMETHOD(get_SettingManager)(struct IDispatch** SettingManager) override;
  STDMETHOD(SetDialogFolderPath)(DIALOG_FOLDER Type, BSTR Path) override;
  STDMETHOD(GetDialogFolderPath)(DIALOG_FOLDER Type, BSTR* Path) override;
  STDMETHOD(get_ProcessID)(LONG* PID) override;
  STDMETHOD(Init)(BSTR CompanyName, BSTR ProductName) override;
  STDMETHOD(SetDefaults)() override;
  STDMETHOD(SaveSettings)(BSTR FileName) override;
  STDMETHOD(LoadSettings)(BSTR FileName) override;
  STDMETHOD(IsMultiPageFormat)
  (LONG ImgFileFormat, VARIANT_BOOL* Enabled) override;
  STDMETHOD(GetErrorInfo)(LONG Error, BSTR* Name, BSTR* Description) override;
  STDMETHOD(GetWFFileInfo)
  (BSTR FileName, struct IDispatch** WFDescInfo) override;
  STDMETHOD(Links)(LINKTYPE Type, struct IDispatch** Links) override;
  STDMETHOD(GetEmptyWFInfo)(struct IDispatch** WFDescInfo) override;

 private:
  IUnknown* m_pFTM = nullptr;  // the aggregated free-threaded marshaler
};
