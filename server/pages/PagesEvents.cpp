// The hub's page events of a document, relayed by its Pages collection: each is fired to the
// dual sinks, then to the dispatch sinks, on the thread that raised it. Every handler answers
// 0 to the hub, whatever happened.
#include "Pages.h"

#include <array>

#include "core/HubEventValues.h"

namespace {

using tav::hub::EventLong;
using tav::hub::EventVector;
using tav::hub::VectorLong;

// Arrays of VT_I4 handed to both kinds of sinks, destroyed after both were called.
template <size_t N>
class EventArrays {
 public:
  // SafeArrayCreateVector reports failure by returning null, not by throwing, so the object can
  // exist with some arrays missing. Ask Made before the first Set.
  explicit EventArrays(LONG count) {
    for (SAFEARRAY*& array : m_arrays) array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(count));
  }
  // Runs on every way out of a handler, including the early returns in the middle of filling. The
  // null test covers a set of which only part could be made.
  ~EventArrays() {
    for (SAFEARRAY* array : m_arrays)
      if (array) SafeArrayDestroy(array);
  }
  // The destructor destroys what the pointers refer to, so a copy would destroy the same arrays
  // twice.
  EventArrays(const EventArrays&) = delete;
  EventArrays& operator=(const EventArrays&) = delete;

  // True only if all N arrays exist; one missing array makes the whole set unusable.
  bool Made() const {
    for (SAFEARRAY* array : m_arrays)
      if (!array) return false;
    return true;
  }
  SAFEARRAY* operator[](size_t i) const { return m_arrays[i]; }
  // Writes straight into the array's data with no bounds or null check: Made must have returned
  // true and i must be below the count given to the constructor. The lower bound is 0, so i is
  // both the offset and the index a sink sees.
  void Set(size_t array, LONG i, LONG value) { static_cast<LONG*>(m_arrays[array]->pvData)[i] = value; }

 private:
  std::array<SAFEARRAY*, N> m_arrays{};
};

}  // namespace

long CPages::OnPSChanged(DM::IP<DM::_IDMEvent> event, const char*) {
  const LONG index = EventLong(event, "Index", -1);
  const LONG oldState = EventLong(event, "OldState", 0);
  const LONG newState = EventLong(event, "NewState", 0);
  const LONG id = EventLong(event, "PageId", -1);
  // The casts translate nothing: sinks get the hub's state numbers unchanged, so PAGESTATE has to
  // keep the same values as the hub.
  const auto from = static_cast<PAGESTATE>(oldState), to = static_cast<PAGESTATE>(newState);
  // Both proxy bases have a method of this name, so the call must name its base; unqualified it
  // would be ambiguous.
  CProxyIPagesEvents<CPages>::Fire_PageStateChanged(Self(), id, index, from, to);
  CProxyDPagesEvents<CPages>::Fire_PageStateChanged(Self(), id, index, from, to);
  return 0;
}

long CPages::OnActPChanged(DM::IP<DM::_IDMEvent> event, const char*) {
  const LONG oldIndex = EventLong(event, "OldIndex", -1);
  const LONG newIndex = EventLong(event, "NewIndex", -1);
  const LONG oldId = EventLong(event, "OldId", -1);
  const LONG newId = EventLong(event, "NewId", -1);
  // Ids go before indices, the reverse of the order they are read in. All four are LONG, so the
  // compiler would not notice a swap.
  CProxyIPagesEvents<CPages>::Fire_ActivePageChanged(Self(), oldId, newId, oldIndex, newIndex);
  CProxyDPagesEvents<CPages>::Fire_ActivePageChanged(Self(), oldId, newId, oldIndex, newIndex);
  return 0;
}

long CPages::OnPStatisticsChanged(DM::IP<DM::_IDMEvent> event, const char*) {
  const LONG index = EventLong(event, "Index", -1);
  const LONG id = EventLong(event, "PageId", -1);
  // Without a position nothing is fired; the other single-page handlers have no such test.
  if (index == -1) return 0;
  CProxyIPagesEvents<CPages>::Fire_StatisticsChanged(Self(), id, index);
  CProxyDPagesEvents<CPages>::Fire_StatisticsChanged(Self(), id, index);
  return 0;
}

long CPages::OnNewPage(DM::IP<DM::_IDMEvent> event, const char*) {
  const LONG index = EventLong(event, "Index", -1);
  const LONG id = EventLong(event, "PageId", -1);
  CProxyIPagesEvents<CPages>::Fire_PageInserted(Self(), id, index);
  CProxyDPagesEvents<CPages>::Fire_PageInserted(Self(), id, index);
  return 0;
}

long CPages::OnRemovePage(DM::IP<DM::_IDMEvent> event, const char*) {
  const LONG index = EventLong(event, "Index", -1);
  const LONG id = EventLong(event, "PageId", -1);
  CProxyIPagesEvents<CPages>::Fire_PageRemoved(Self(), id, index);
  CProxyDPagesEvents<CPages>::Fire_PageRemoved(Self(), id, index);
  return 0;
}

long CPages::OnPImageChanged(DM::IP<DM::_IDMEvent> event, const char*) {
  const LONG index = EventLong(event, "Index", -1);
  const LONG id = EventLong(event, "PageId", -1);
  CProxyIPagesEvents<CPages>::Fire_ImageChanged(Self(), id, index);
  CProxyDPagesEvents<CPages>::Fire_ImageChanged(Self(), id, index);
  return 0;
}

// Entry i of both vectors describes the same page. With indices 2, 5 and ids 11, 14, sinks get one
// PagesRemoved with ids {11, 14} and indices {2, 5}; a single page goes out as PageRemoved, just
// as from OnRemovePage.
long CPages::OnRemovePages(DM::IP<DM::_IDMEvent> event, const char*) {
  DM::IP<DM::ICVVector> indices, ids;
  LONG count = 0, idCount = 0;
  // Vectors of different lengths cannot be paired, and an empty removal is not worth an event.
  if (!EventVector(event, "IndexVector", indices, count) || !EventVector(event, "IDVector", ids, idCount) ||
      count != idCount || count == 0)
    return 0;
  if (count == 1) {
    LONG index = -1, id = -1;
    if (!VectorLong(indices, 0, index) || !VectorLong(ids, 0, id)) return 0;
    CProxyIPagesEvents<CPages>::Fire_PageRemoved(Self(), id, index);
    CProxyDPagesEvents<CPages>::Fire_PageRemoved(Self(), id, index);
    return 0;
  }
  enum { kIds, kIndices };
  EventArrays<2> arrays(count);
  if (!arrays.Made()) return 0;
  for (LONG i = 0; i < count; ++i) {
    LONG index = -1, id = -1;
    // One unreadable entry drops the whole event before any sink is called, so sinks never see a
    // half-filled array.
    if (!VectorLong(indices, i, index) || !VectorLong(ids, i, id)) return 0;
    arrays.Set(kIndices, i, index);
    arrays.Set(kIds, i, id);
  }
  // Both calls share the same arrays, which still belong to this handler and are destroyed when it
  // returns.
  CProxyIPagesEvents<CPages>::Fire_PagesRemoved(Self(), arrays[kIds], arrays[kIndices]);
  CProxyDPagesEvents<CPages>::Fire_PagesRemoved(Self(), arrays[kIds], arrays[kIndices]);
  return 0;
}

// Works like OnRemovePages with a third parallel vector for the new positions: ids 7, 9 with old
// 0, 1 and new 3, 4 say that page 7 went from 0 to 3 and page 9 from 1 to 4. Unlike there, vectors
// that are missing, empty or unequal still produce an event.
long CPages::OnMovePages(DM::IP<DM::_IDMEvent> event, const char*) {
  DM::IP<DM::ICVVector> from, ids, to;
  LONG count = 0, idCount = 0, toCount = 0;
  if (!EventVector(event, "IndexVector", from, count) || !EventVector(event, "IDVector", ids, idCount) ||
      !EventVector(event, "IndexVectorN", to, toCount) || count != idCount || count != toCount || count == 0) {
    // The order changed in a way the event does not say: clients read it again.
    CProxyIPagesEvents<CPages>::Fire_PagesReordered(Self());
    CProxyDPagesEvents<CPages>::Fire_PagesReordered(Self());
    return 0;
  }
  if (count == 1) {
    LONG oldIndex = -1, id = -1, newIndex = -1;
    if (!VectorLong(from, 0, oldIndex) || !VectorLong(ids, 0, id) || !VectorLong(to, 0, newIndex)) return 0;
    CProxyIPagesEvents<CPages>::Fire_PageMoved(Self(), id, oldIndex, newIndex);
    CProxyDPagesEvents<CPages>::Fire_PageMoved(Self(), id, oldIndex, newIndex);
    return 0;
  }
  // Named slots keep the arrays apart: they are filled in another order than the one they are
  // passed in, and all have the same type.
  enum { kIds, kOld, kNew };
  EventArrays<3> arrays(count);
  if (!arrays.Made()) return 0;
  for (LONG i = 0; i < count; ++i) {
    LONG oldIndex = -1, id = -1, newIndex = -1;
    if (!VectorLong(from, i, oldIndex) || !VectorLong(ids, i, id) || !VectorLong(to, i, newIndex)) return 0;
    arrays.Set(kOld, i, oldIndex);
    arrays.Set(kIds, i, id);
    arrays.Set(kNew, i, newIndex);
  }
  CProxyIPagesEvents<CPages>::Fire_PagesMoved(Self(), arrays[kIds], arrays[kOld], arrays[kNew]);
  CProxyDPagesEvents<CPages>::Fire_PagesMoved(Self(), arrays[kIds], arrays[kOld], arrays[kNew]);
  return 0;
}
