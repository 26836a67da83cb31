/*
 * Collects events as plain data and later turns each into a real event, fills in its values and
 * raises it. Nothing touches the event manager until Raise or RaiseOne, so adding is possible
 * under a lock that handlers may need.
 */
#include "EventBatch.h"

#include "CVVector.h"

namespace duskmere {
namespace {

HRESULT Store(DM::ICVVar* target, const EventBatch::Value& value) {
  // The case numbers are the positions of the types in Value, with bool as the default; a change
  // of their order there must be repeated here.
  switch (value.index()) {
    case 0: return target->SetAsLong(std::get<LONG>(value));
    case 1: return target->SetAsString(std::get<std::u16string>(value).c_str());
    case 2: {
      const DM::IP<IUnknown>& object = std::get<DM::IP<IUnknown>>(value);
      return target->SetAsObject(object.get() ? object.get() : object.raw());
    }
    case 3: {
      DM::IP<DM::ICVVector> vector = CVVector::OfLongs(std::get<std::vector<LONG>>(value));
      return vector ? target->SetAsVector(vector, 0) : E_OUTOFMEMORY;
    }
    default: return target->SetAsBool(std::get<bool>(value));
  }
}

}  // namespace

EventBatch::Pending& EventBatch::Add(const char* name, const char* sender) {
  m_events.push_back({sender, name, {}});
  // The reference holds only until the next Add, which may move the list's elements.
  return m_events.back();
}

DM::IP<DM::_IDMEvent> EventBatch::RaiseOne(DM::IDuskmere* environment, const Pending& pending) {
  DM::IP<DM::IDMEventManager> events;
  DM::IP<DM::_IDMEvent> event;
  if (!environment || FAILED(environment->GetEventManager(&events)) || !events) return event;
  if (FAILED(events->CreateEvent(pending.sender.c_str(), pending.name.c_str(), &event)) || !event) return {};
  for (const auto& [key, value] : pending.values) {
    DM::IP<DM::ICVVar> holder;
    // A value that cannot be stored does not keep the event from being raised.
    if (SUCCEEDED(event->GetParamForWrite(key.c_str(), &holder)) && holder) Store(holder.get(), value);
  }
  events->RaiseEvent(event);
  return event;
}

void EventBatch::Raise(DM::IDuskmere* environment) {
  std::vector<Pending> events;
  // The list is taken out first, so a handler that adds to this batch does not disturb the loop;
  // its event waits for the next Raise.
  events.swap(m_events);
  for (const Pending& pending : events) RaiseOne(environment, pending);
}

}  // namespace duskmere
