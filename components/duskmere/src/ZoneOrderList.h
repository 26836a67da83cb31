// An order of the zones of one list of a page: zone ids appended through a scratch item that
// checks each id against the list.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "ComObject.h"
#include "DMZones.h"

namespace duskmere {

class ZoneOrderItem final : public TComObject<DM::IDMZoneOrderItem> {
 public:
  using Interface = DM::IDMZoneOrderItem;
  // holds: whether the list of the order has that zone id.
  explicit ZoneOrderItem(std::function<bool(LONG)> holds) : m_holds(std::move(holds)) {}
  STDMETHODIMP SetUniqueID(LONG id) override;
  STDMETHODIMP GetUniqueID(LONG* id) override;

 private:
  std::function<bool(LONG)> m_holds;
  std::mutex m_lock;
  LONG m_id = 0;
};

class ZoneOrderList final : public TComObject<DM::IDMZoneOrderList> {
 public:
  using Interface = DM::IDMZoneOrderList;
  explicit ZoneOrderList(std::function<bool(LONG)> holds) : m_holds(std::move(holds)) {}

  STDMETHODIMP GetItem(LONG index, LONG create, DM::IP<DM::IDMZoneOrderItem>* item) override;
  STDMETHODIMP Clear() override;
  STDMETHODIMP Append(DM::IP<DM::IDMZoneOrderItem> item, LONG flags) override;
  STDMETHODIMP GetCount(LONG* count) override;

  // The ids in the order appended.
  std::vector<LONG> Ids();

 private:
  std::function<bool(LONG)> m_holds;
  std::mutex m_lock;
  DM::IP<DM::IDMZoneOrderItem> m_scratch;
  std::vector<LONG> m_ids;
};

}  // namespace duskmere
