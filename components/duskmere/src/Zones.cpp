/*
 * Gives access to one zone list of a page while storing only the page and the list's number. Reads
 * go through the page's ReadResults and changes through Edit, and the callbacks return the HRESULT
 * of the operation. A zone is handed out by its id, not by pointer or position, and Hand makes its
 * object after the callback has returned. Zone files of the user list go through ZoneTemplate,
 * those of the other lists straight through ZoneFile.
 */
#include "Zones.h"

#include "Page.h"
#include "TableFinder.h"
#include "Zone.h"
#include "ZoneDefaults.h"
#include "ZoneFile.h"
#include "ZoneOrderList.h"
#include "ZoneTemplate.h"

namespace duskmere {

HRESULT Zones::Make(Page* page, int kind, DM::IP<DM::IDMZones>* zones) {
  if (!zones) return E_POINTER;
  *zones = MakeObject<Zones>(DM::IP<DM::IDMPage>(static_cast<DM::IDMPage*>(page)), kind);
  return *zones ? S_OK : E_OUTOFMEMORY;
}

Page* Zones::Owner() const { return Page::From(m_page.get()); }

HRESULT Zones::Hand(LONG id, DM::IP<DM::IDMZone>* zone) {
  *zone = MakeObject<Zone>(m_page, id);
  return *zone ? S_OK : E_OUTOFMEMORY;
}

// The callback gets this object's list and also the whole results, which it needs for new zone
// ids. The last argument of EditResults is true only for list 1, the user zones.
HRESULT Zones::Edit(const std::function<HRESULT(std::vector<ZoneData>&, PageResults&)>& edit) {
  return Owner()->EditResults([&](PageResults& results) { return edit(results.zones[m_kind], results); },
                              m_kind == 1);
}

STDMETHODIMP Zones::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  return Owner()->ReadResults([&](PageResults& results) {
    *count = static_cast<LONG>(results.zones[m_kind].size());
    return S_OK;
  });
}

STDMETHODIMP Zones::GetItem(LONG index, DM::IP<DM::IDMZone>* zone) {
  if (!zone) return E_POINTER;
  LONG id = 0;
  HRESULT hr = Owner()->ReadResults([&](PageResults& results) {
    const std::vector<ZoneData>& list = results.zones[m_kind];
    if (index < 0 || index >= static_cast<LONG>(list.size())) return DISP_E_BADINDEX;
    id = list[static_cast<size_t>(index)].id;
    return S_OK;
  });
  return FAILED(hr) ? hr : Hand(id, zone);
}

STDMETHODIMP Zones::ItemByUniqueID(LONG id, DM::IP<DM::IDMZone>* zone) {
  HRESULT hr = FindByUniqueID(id, zone, 1);
  // A missing zone is S_FALSE here but a failure in FindByUniqueID; *zone is cleared either way.
  return hr == DM::DOCUMENT_ZOP_NOTFOUND_ERR ? S_FALSE : hr;
}

STDMETHODIMP Zones::FindByUniqueID(LONG id, DM::IP<DM::IDMZone>* zone, LONG) {
  if (!zone) return E_POINTER;
  zone->clear();
  HRESULT hr = Owner()->ReadResults([&](PageResults& results) {
    int kind = -1;
    // Find can report a zone of another list of the page, and such an id counts as not found here.
    return results.Find(id, &kind) && kind == m_kind ? S_OK : DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  });
  return FAILED(hr) ? hr : Hand(id, zone);
}

STDMETHODIMP Zones::Insert(LONG position, LONG type, DM::IP<DM::IDMZone>* zone) {
  if (!zone) return E_POINTER;
  if (!OneBit(type, 8)) return E_INVALIDARG;
  LONG id = 0;
  const ZoneDefaults defaults = ZoneDefaults::Of(Owner()->Sid());
  HRESULT hr = Edit([&](std::vector<ZoneData>& list, PageResults& results) {
    // A position equal to the count is allowed and appends: with 3 zones, 0 to 3 are valid.
    if (position < 0 || position > static_cast<LONG>(list.size())) return DISP_E_BADINDEX;
    ZoneData made;
    // Defaults go in first, so that they do not overwrite what ApplyType sets for the requested
    // type.
    defaults.ApplyTo(made);
    made.id = id = results.NewZoneId();
    Zone::ApplyType(made, type);
    list.insert(list.begin() + position, std::move(made));
    return S_OK;
  });
  return FAILED(hr) ? hr : Hand(id, zone);
}

STDMETHODIMP Zones::Remove(DM::IP<DM::IDMZone> zone) {
  if (!zone) return E_POINTER;
  LONG id = Zone::IdOf(zone.get());
  // Matched by id, so any object standing for the same zone will do, and a zone of another list is
  // not found.
  return Edit([&](std::vector<ZoneData>& list, PageResults&) {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->id == id) {
        list.erase(it);
        return S_OK;
      }
    return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  });
}

STDMETHODIMP Zones::RemoveAt(LONG position) {
  return Edit([&](std::vector<ZoneData>& list, PageResults&) {
    // Unlike in Insert, the position must name an existing zone, so the count itself is refused.
    if (position < 0 || position >= static_cast<LONG>(list.size())) return DISP_E_BADINDEX;
    list.erase(list.begin() + position);
    return S_OK;
  });
}

STDMETHODIMP Zones::RemoveAll(LONG first, LONG last) {
  return Edit([&](std::vector<ZoneData>& list, PageResults&) {
    LONG count = static_cast<LONG>(list.size());
    // last is inclusive, and a negative or too large value means the last zone. With 5 zones,
    // RemoveAll(1, -1) gives end 4 and erases positions 1 to 4, leaving only the first.
    LONG end = last < 0 || last >= count ? count - 1 : last;
    // An empty list succeeds whatever first is; this has to precede the range check, which would
    // fail with end at -1.
    if (count == 0) return S_OK;
    if (first < 0 || first > end) return DISP_E_BADINDEX;
    list.erase(list.begin() + first, list.begin() + end + 1);
    return S_OK;
  });
}

STDMETHODIMP Zones::ChangeZoneType(LONG type, DM::IP<DM::IDMZone> zone) {
  if (!zone) return E_POINTER;
  return zone->SetType(type);
}

STDMETHODIMP Zones::SaveZoneFile(BSTR path) {
  if (!path || !*path) return E_INVALIDARG;
  if (m_kind == 1) return ZoneTemplate::Save(*Owner(), path);
  std::vector<ZoneData> copy;
  Owner()->ReadResults([&](PageResults& results) {
    // Cloned so that the file is written after the page callback has ended.
    for (const ZoneData& zone : results.zones[m_kind]) copy.push_back(zone.Clone());
    return S_OK;
  });
  return ZoneFile::Save(path, copy);
}

STDMETHODIMP Zones::LoadZoneFile(BSTR path) {
  if (!path || !*path) return E_INVALIDARG;
  if (m_kind == 1) return ZoneTemplate::Apply(*Owner(), path);
  std::vector<ZoneData> read;
  HRESULT hr = ZoneFile::Load(path, read);
  if (FAILED(hr)) return hr;
  return Edit([&](std::vector<ZoneData>& list, PageResults& results) {
    // New ids come from the page's results, so they are given inside the edit, before the zones
    // join the list.
    for (ZoneData& zone : read) zone.id = results.NewZoneId();
    list = std::move(read);
    return S_OK;
  });
}

STDMETHODIMP Zones::ChangeStateAll(LONG set, LONG clear) {
  return Edit([&](std::vector<ZoneData>& list, PageResults&) {
    // Clears before it sets, so a bit in both masks ends up set: state 6 with clear 2 and set 3
    // gives 4, then 7.
    for (ZoneData& zone : list) zone.state = (zone.state & ~clear) | set;
    return S_OK;
  });
}

STDMETHODIMP Zones::CreateOrderList(LONG, DM::IP<DM::IDMZoneOrderList>* list) {
  if (!list) return E_POINTER;
  // The check captures the page and the list number instead of this, so the order list can outlive
  // this object.
  DM::IP<DM::IDMPage> page = m_page;
  int kind = m_kind;
  *list = MakeObject<ZoneOrderList>([page, kind](LONG id) {
    return SUCCEEDED(Page::From(page.get())->ReadResults([&](PageResults& results) {
      int found = -1;
      return results.Find(id, &found) && found == kind ? S_OK : DM::DOCUMENT_ZOP_NOTFOUND_ERR;
    }));
  });
  return *list ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Zones::LocateCells(DM::IP<DM::IDMZone> zone) {
  if (!zone) return E_POINTER;
  LONG id = Zone::IdOf(zone.get());
  int sid = Owner()->Sid();
  DM::HENGINEPAGE image = nullptr;
  Owner()->GetHPage(&image);
  RECT bounds{};
  HRESULT hr = Owner()->ReadResults([&](PageResults& results) {
    int kind = -1;
    ZoneData* found = results.Find(id, &kind);
    if (!found || kind != m_kind) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
    if (found->type != DM::DM_WT_TABLE) return DM::DOCUMENT_ZOP_ERR;
    std::lock_guard guard(found->shape->lock);
    bounds = found->shape->region.Bounds();
    return S_OK;
  });
  TableData table;
  if (SUCCEEDED(hr)) hr = TableFinder::Find(sid, image, bounds, table);  // outside the page's lock
  if (FAILED(hr)) return hr;
  return Edit([&](std::vector<ZoneData>&, PageResults& results) {
    // Looked up again, because the zone may have been removed or given another type while the
    // finder ran; a pointer kept from the first lookup could be stale.
    ZoneData* found = results.Find(id);
    if (!found || found->type != DM::DM_WT_TABLE) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
    TableData::Replace(found->table, std::move(table));
    return S_OK;
  });
}

}  // namespace duskmere
