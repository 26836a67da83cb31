// Raising the workflow's hub events on an environment, on the calling thread.
#pragma once

#include "../EventBatch.h"

namespace duskmere::workflow {

class WFEvents {
 public:
  using Pending = EventBatch::Pending;
  // Raises one event; handlers run before it returns.
  static void Raise(DM::IDuskmere* environment, const Pending& event) { EventBatch::RaiseOne(environment, event); }
  static Pending Make(const char* sender, const char* name) { return Pending{sender, name, {}}; }
};

}  // namespace duskmere::workflow
