// One zone list of a page (0 OCR, 1 user, 2 background), read live from the page.
#pragma once

#include <functional>

#include "ComObject.h"
#include "DMZones.h"
#include "PageResults.h"

namespace duskmere {

class Page;

// Objects made for the same list of a page see each other's changes, since none keeps a copy.
class Zones final : public TComObject<DM::IDMZones, DM::IDMZoneList> {
 public:
  using Interface = DM::IDMZones;
  Zones(DM::IP<DM::IDMPage> page, int kind) : m_page(std::move(page)), m_kind(kind) {}
  static HRESULT Make(Page* page, int kind, DM::IP<DM::IDMZones>* zones);

  STDMETHODIMP GetCount(LONG* count) override;
  STDMETHODIMP GetItem(LONG index, DM::IP<DM::IDMZone>* zone) override;
  STDMETHODIMP ItemByUniqueID(LONG id, DM::IP<DM::IDMZone>* zone) override;
  STDMETHODIMP FindByUniqueID(LONG id, DM::IP<DM::IDMZone>* zone, LONG flags) override;
  STDMETHODIMP Insert(LONG position, LONG type, DM::IP<DM::IDMZone>* zone) override;
  STDMETHODIMP Remove(DM::IP<DM::IDMZone> zone) override;
  STDMETHODIMP RemoveAt(LONG position) override;
  // Both ends are inclusive; a negative last reaches to the end of the list.
  STDMETHODIMP RemoveAll(LONG first, LONG last) override;
  STDMETHODIMP ChangeZoneType(LONG type, DM::IP<DM::IDMZone> zone) override;
  STDMETHODIMP SaveZoneFile(BSTR path) override;
  STDMETHODIMP LoadZoneFile(BSTR path) override;
  STDMETHODIMP ChangeStateAll(LONG set, LONG clear) override;
  // The kind argument is ignored: the order is for this object's own list.
  STDMETHODIMP CreateOrderList(LONG kind, DM::IP<DM::IDMZoneOrderList>* list) override;
  STDMETHODIMP LocateCells(DM::IP<DM::IDMZone> zone) override;

 private:
  // The methods use the result without a null check, so m_page has to be a page that Page::From
  // accepts.
  Page* Owner() const;
  // Does not check that the id exists; callers have just found or created it.
  HRESULT Hand(LONG id, DM::IP<DM::IDMZone>* zone);
  HRESULT Edit(const std::function<HRESULT(std::vector<ZoneData>&, PageResults&)>& edit);

  DM::IP<DM::IDMPage> m_page;
  // Indexes PageResults::zones directly, so it must be 0, 1 or 2.
  const int m_kind;
};

}  // namespace duskmere
