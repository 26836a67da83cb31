// The sections of the dictionary a user-dictionary manager has open, read from the engine
// on every call in the manager's settings collection.
#pragma once

#include "LanguageObject.h"
#include "QuenbaseLanguages.h"
#include "Tavrelix.h"
#include "UDSection.h"
#include "atl/atl.h"

class CUDManager;

class CUDSections : public CLanguageObject<IUDSections, &IID_IUDSections, &CLSID_UDSections, CUDManager> {
 public:
  CUDSections();
  ~CUDSections();

  HRESULT FinalConstruct();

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
};
