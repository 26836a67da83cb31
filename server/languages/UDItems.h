// The items of one section of the open user dictionary. The collection keeps the section's
// name, not its position: every call finds the section again, so it answers with the
// engine's failure once its section is gone.
#pragma once

#include <string>

#include "../core/ErrorInfoImpl.h"
#include "../core/FuncTrace.h"
#include "Tavrelix.h"
#include "UDItem.h"
#include "atl/atl.h"

class CUDSection;

class CUDItems : public ATL::IDispatchImpl<IUDItems, &IID_IUDItems, &LIBID_Tavrelix, 9, 0>,
                 public CErrorInfoImpl<&CLSID_UDItems, &IID_IUDItems>,
                 public ATL::CComTearOffObjectBase<CUDSection, ATL::CComMultiThreadModel> {
 public:
  CUDItems();
  ~CUDItems();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUDItems)
  COM_INTERFACE_ENTRY(IUDItems)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();
  // Set by the section on every request for the collection.
  void Init(LONG session, const std::string& section) {
    m_session = session;
    m_section = section;
  }

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, IUDItem** Item) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_NewIndex)(LONG* NewIndex) override;
  STDMETHOD(Add)(BSTR Item, ITEMATTRIBUTE Flag, IUDItem** NewItem) override;
  STDMETHOD(Remove)(VARIANT Item, ITEMATTRIBUTE Attribute) override;
  STDMETHOD(RemoveAll)() override;

 private:
  // The section's index, with the member's record of a failure.
  HRESULT SectionIndex(const CFuncTrace& trace, int& index) const;
  HRESULT MakeItem(const OLECHAR* text, ITEMATTRIBUTE attribute, IUDItem** out);

  LONG m_session = -1;
  std::string m_section;
  IUnknown* m_pFTM = nullptr;
};
