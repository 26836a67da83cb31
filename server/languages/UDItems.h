// The items of one section of the open user dictionary. The collection keeps the section's
// name, not its position: every call finds the section again, so it answers with the
// engine's failure once its section is gone.
#pragma once

#include <string>

#include "LanguageObject.h"
#include "../core/FuncTrace.h"
#include "Tavrelix.h"
#include "UDItem.h"
#include "atl/atl.h"

class CUDSection;

class CUDItems : public CLanguageObject<IUDItems, &IID_IUDItems, &CLSID_UDItems, CUDSection> {
 public:
  CUDItems();
  ~CUDItems();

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
};
