// The sections of the dictionary a user-dictionary manager has open, read from the engine
// on every call in the manager's settings collection.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "QuenbaseLanguages.h"
#include "Tavrelix.h"
#include "UDSection.h"
#include "atl/atl.h"

class CUDManager;

class CUDSections : public ATL::IDispatchImpl<IUDSections, &IID_IUDSections, &LIBID_Tavrelix, 9, 0>,
                    public CErrorInfoImpl<&CLSID_UDSections, &IID_IUDSections>,
                    public ATL::CComTearOffObjectBase<CUDManager, ATL::CComMultiThreadModel> {
 public:
  CUDSections();
  ~CUDSections();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUDSections)
  COM_INTERFACE_ENTRY(IUDSections)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(VARIANT Item, IUDSection** Section) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(Add)(BSTR NewSection, IUDSection** Section) override;
  STDMETHOD(Remove)(VARIANT Item) override;
  STDMETHOD(RemoveAll)() override;

 private:
  // The section a position or a name selects: its index (-1 when none) and its name.
  int FindItem(const VARIANT& item, char (&name)[quenbase::kSectionNameSize]);
  HRESULT MakeSection(const char* name, IUDSection** out);

  LONG m_session = -1;
  IUnknown* m_pFTM = nullptr;
};
