// The threads of the hub's workflow runs, while they run. A run whose processor is let go on
// the run's own thread (its last client released it from inside one of the run's events)
// goes on to its next page alone; the engine must not stop, nor unload the hub, under it, so
// before it stops it joins every run still going (Join).
#pragma once

#include <memory>
#include <thread>

#include "tav/sync.h"

namespace duskmere::workflow {

class RunThreads {
 public:
  class Run;

  // A run about to start, counted until it ends (null when that cannot be done).
  static std::shared_ptr<Run> Begin();
  // Called by the run's thread: first as it starts, last as it ends.
  static void Started(Run& run);
  static void Ended(Run& run);
  // The run's thread, from its processor let go on that very thread: Join joins it.
  static void Keep(Run& run, std::thread thread);
  // The run's thread was joined by its processor.
  static void Forget(const std::shared_ptr<Run>& run);
  // Waits for every run but the caller's own, dispatching the caller's messages (a run's
  // last events may be marshalled to it); false when the caller is a run's thread.
  static bool Join();
};

}  // namespace duskmere::workflow
