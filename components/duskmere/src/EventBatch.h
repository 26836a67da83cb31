// Hub events gathered while a document's lock is held and raised, in order, once it is left:
// each with its sender, name and named values (integers, wide texts, objects, vectors of
// integers), raised on one environment's event manager on the calling thread.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ComObject.h"

namespace duskmere {

class EventBatch {
 public:
  using Value = std::variant<LONG, std::u16string, DM::IP<IUnknown>, std::vector<LONG>, bool>;
  struct Pending {
    std::string sender;
    std::string name;
    std::vector<std::pair<std::string, Value>> values;
    Pending& Set(const char* key, Value value) {
      values.emplace_back(key, std::move(value));
      return *this;
    }
  };

  // A new event (sender "DocMan" unless given), raised with the others by Raise.
  Pending& Add(const char* name, const char* sender = "DocMan");
  bool Empty() const { return m_events.empty(); }
  // Raises every event on environment's event manager (nothing without one), then forgets them.
  void Raise(DM::IDuskmere* environment);
  // Raises one event and answers it, so that the caller can read what handlers wrote.
  static DM::IP<DM::_IDMEvent> RaiseOne(DM::IDuskmere* environment, const Pending& event);

 private:
  std::vector<Pending> m_events;
};

}  // namespace duskmere
