// Converter: one output converter of the converter manager, bound to one settings
// collection. Its names, copy state and property tree are the node's; its property
// values, resets, setting files and child-converter list are those of its collection.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "../core/HubPtr.h"
#include "DMConverters.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CEngine;

class CConverter : public ATL::IDispatchImpl<IConverter, &IID_IConverter, &LIBID_Tavrelix, 9, 0>,
                   public CErrorInfoImpl<&CLSID_Converter, &IID_IConverter>,
                   public _IPrivateConverter,
                   public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  CConverter();
  ~CConverter();

  BEGIN_COM_MAP(CConverter)
  COM_INTERFACE_ENTRY(IConverter)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(_IPrivateConverter)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_Converter, &IID_IConverter>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // A new converter object of the engine that holder answers IEngine for, over node, in
  // session sid.
  static HRESULT Create(IUnknown* holder, const DM::IP<DM::IDMConverter>& node, LONG sid, IConverter** converter);

  // IConverter
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Property)(BSTR FullName, VARIANT* Value) override;
  STDMETHOD(put_Property)(BSTR FullName, VARIANT Value) override;
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_DisplayName)(BSTR* Name) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(SetDefaults)() override;
  STDMETHOD(LoadSettings)(BSTR FileName) override;
  STDMETHOD(SaveSettings)(BSTR FileName) override;
  STDMETHOD(get_Cloned)(VARIANT_BOOL* Cloned) override;
  STDMETHOD(get_Parent)(IConverter** Parent) override;
  STDMETHOD(get_FileOption)(CONV_FILEOPTIONS* Option) override;
  STDMETHOD(put_FileOption)(CONV_FILEOPTIONS Option) override;
  STDMETHOD(get_FormattingLevel)(CONV_FORMATLEVEL* Level) override;
  STDMETHOD(put_FormattingLevel)(CONV_FORMATLEVEL Level) override;
  STDMETHOD(Item)(VARIANT Index, IConverterProperty** Item) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Extension)(BSTR* Extension) override;
  STDMETHOD(CloneAt)(ISettingManager* SettingManager, IConverter** Result) override;
  STDMETHOD(CopyTo)(ISettingManager* SettingManager) override;
  STDMETHOD(CopyFrom)(ISettingManager* SettingManager) override;
  STDMETHOD(GetChildConverters)(SAFEARRAY** Names, SAFEARRAY** SubPathes) override;
  STDMETHOD(SetChildConverters)(SAFEARRAY* Names, SAFEARRAY* SubPathes) override;

  // _IPrivateConverter
  STDMETHOD(get_CONVPtr)(IUnknown** ppUnk) override;
  STDMETHOD(get_SessionID)(LONG* SessionID) override;

  virtual HRESULT GetConverterProperty(BSTR Name, IConverterProperty** Property);

 private:
  // The 32-bit integer of a property's value, whatever its type (a value that does not
  // convert gives the conversion's failure).
  HRESULT GetIntProperty(const char16_t* name, LONG* value);
  HRESULT PutIntProperty(const char16_t* name, LONG value);

  DM::IP<DM::IDMConverter> m_node;
  IUnknown* m_pFTM = nullptr;
  LONG m_sessionID = 0;
};
