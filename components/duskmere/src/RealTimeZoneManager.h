// The page's interactive zone editor (IDMRealTimeZoneManager). Each edit of the user zones
// is one change of the page's results, with a copy of the user zones as they were kept for
// undo (and the replaced state for redo); the history, the buffered mode with its queue and
// the find-additional-zones switch live in a ZoneEditHistory the page keeps, so the editor
// objects handed out are light faces that hold the page.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ComObject.h"
#include "DMZones.h"
#include "PageResults.h"

namespace duskmere {

class Page;

struct ZoneEditHistory {
  // The user zones and their form field names at one moment, with the kind of the edit that
  // left (undo) or restores (redo) them.
  struct Entry {
    LONG kind;
    std::vector<ZoneData> zones;
    std::map<LONG, std::u16string> fields;
  };
  // An edit of the results, queued while buffered.
  struct Pending {
    LONG kind;
    std::function<HRESULT(PageResults&)> edit;
  };
  static constexpr size_t kDepth = 50;

  std::mutex lock;
  std::vector<Entry> undo, redo;
  std::vector<Pending> queued;
  bool buffered = false;
  bool findAdditional = false;
};
using ZoneEditHistoryPtr = std::shared_ptr<ZoneEditHistory>;

class RealTimeZoneManager final : public TComObject<DM::IDMRealTimeZoneManager> {
 public:
  using Interface = DM::IDMRealTimeZoneManager;
  RealTimeZoneManager(DM::IP<DM::IDMPage> page, ZoneEditHistoryPtr history)
      : m_page(std::move(page)), m_history(std::move(history)) {}

  STDMETHODIMP AddZone(const RECT* rect, LONG type, const void* reserved, LONG flags) override;
  STDMETHODIMP RemoveZone(DM::IP<DM::IDMZone> zone, LONG noZone) override;
  STDMETHODIMP ChangeZoneType(DM::IP<DM::IDMZone> zone, LONG type, LONG noZone) override;
  STDMETHODIMP ChangeZoneContentType(DM::IP<DM::IDMZone> zone, LONG filter, LONG noZone) override;
  STDMETHODIMP ChangeZoneShape(DM::IP<DM::IDMZone> zone, DM::IP<DM::IDMZoneShape> shape) override;
  STDMETHODIMP DeleteAllTableLine(DM::IP<DM::IDMZone> zone) override;
  STDMETHODIMP ChangeTableLineStyle(DM::IP<DM::IDMZone> zone, LONG grid, LONG line, LONG noZone) override;
  STDMETHODIMP SetFindAdditionalZones(LONG find, LONG reserved) override;
  STDMETHODIMP ChangeZoneFillingMethod(DM::IP<DM::IDMZone> zone, LONG filling, LONG noZone) override;
  STDMETHODIMP ChangeZoneRecognitionModule(DM::IP<DM::IDMZone> zone, LONG module, LONG noZone) override;
  STDMETHODIMP ChangeZoneOrder(DM::IP<DM::IDMZoneOrderList> order) override;
  STDMETHODIMP ProcessZoneChanges(LONG flags) override;
  STDMETHODIMP SetBufferedUpdateMode(LONG buffered) override;
  STDMETHODIMP GetBufferedUpdateMode(LONG* buffered) override;
  STDMETHODIMP Clear() override;
  STDMETHODIMP CanUndo(LONG* available, LONG* kind) override;
  STDMETHODIMP CanRedo(LONG* available, LONG* kind) override;
  STDMETHODIMP Undo() override;
  STDMETHODIMP Redo() override;

 private:
  // The layout of the page outside its user zones (zones a recognition of a copy of its
  // engine page finds that overlap no user zone) appended to the user zones as one edit.
  HRESULT AddFoundZones();

 private:
  using ZoneEdit = std::function<HRESULT(ZoneData&)>;
  Page* Owner() const;
  // Queues the edit while buffered, else applies it with its history entry.
  HRESULT Run(LONG kind, std::function<HRESULT(PageResults&)> edit);
  HRESULT Apply(LONG kind, const std::function<HRESULT(PageResults&)>& edit);
  // An edit of the zone given, or of the selected user zones with noZone 1 (none selected,
  // or a zone not in the user list: DOCUMENT_ZOP_NOTFOUND_ERR).
  HRESULT EditZones(LONG kind, DM::IDMZone* zone, LONG noZone, ZoneEdit edit);
  // A filter, filling method or module change (kind 9), on a recognised page only.
  HRESULT ChangeContent(DM::IDMZone* zone, LONG noZone, LONG ZoneData::*field, LONG value);
  // DOCUMENT_ZOP_NEEDOCR_ERR while the page has no recognition result.
  HRESULT NeedRecognition();
  // Moves the newest entry of from to to, putting the current zones in its place.
  HRESULT Step(bool undo);

  DM::IP<DM::IDMPage> m_page;
  ZoneEditHistoryPtr m_history;
};

}  // namespace duskmere
