#include "RunThreads.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "tav/com.h"

namespace duskmere::workflow {

class RunThreads::Run {
 public:
  Run() : ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Run() {
    if (kept.joinable()) kept.detach();  // the process ends, or the module goes, under it
    if (ended) CloseHandle(ended);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  HANDLE ended;
  std::thread::id id;  // set by the thread itself as it starts
  std::thread kept;    // the thread, once its processor let go of it
};

namespace {

struct Runs {
  std::mutex lock;
  std::vector<std::shared_ptr<RunThreads::Run>> going;
};

Runs& All() {
  static Runs runs;
  return runs;
}

// Waits for each run but the caller's own that `which` chooses; false when the caller's is
// among those left.
template <class Which>
bool WaitFor(Which&& which) {
  Runs& runs = All();
  const std::thread::id self = std::this_thread::get_id();
  for (;;) {
    std::shared_ptr<RunThreads::Run> next;
    bool ownLeft = false;
    {
      std::lock_guard guard(runs.lock);
      for (const auto& run : runs.going) {
        if (!which(*run)) continue;
        if (run->id == self) {
          ownLeft = true;
        } else {
          next = run;
          break;
        }
      }
    }
    if (!next) return !ownLeft;
    DWORD index = 0;
    CoWaitForMultipleHandles(0, INFINITE, 1, &next->ended, &index);
    std::thread kept;
    {
      std::lock_guard guard(runs.lock);
      kept = std::move(next->kept);
    }
    // What is left of an ended run needs nothing of this thread. A run whose processor still
    // holds its thread is joined by the processor.
    if (kept.joinable()) kept.join();
    RunThreads::Forget(next);
  }
}

}  // namespace

std::shared_ptr<RunThreads::Run> RunThreads::Begin() {
  auto run = std::make_shared<Run>();
  if (!run->ended) return nullptr;
  Runs& runs = All();
  std::lock_guard guard(runs.lock);
  runs.going.push_back(run);
  return run;
}

void RunThreads::Started(Run& run) {
  std::lock_guard guard(All().lock);
  run.id = std::this_thread::get_id();
}

void RunThreads::Ended(Run& run) { SetEvent(run.ended); }

void RunThreads::Keep(Run& run, std::thread thread) {
  std::lock_guard guard(All().lock);
  run.kept = std::move(thread);
}

void RunThreads::Forget(const std::shared_ptr<Run>& run) {
  Runs& runs = All();
  std::lock_guard guard(runs.lock);
  runs.going.erase(std::remove(runs.going.begin(), runs.going.end(), run), runs.going.end());
}

bool RunThreads::Join() {
  return WaitFor([](const Run&) { return true; });
}

}  // namespace duskmere::workflow

// The module's entry for the engine, before it stops: waits for the runs still going; FALSE
// when the caller is one of them, and the module must then stay loaded.
STDAPI_(BOOL) TAV_EXPORT DuskmereJoinRuns() { return duskmere::workflow::RunThreads::Join() ? TRUE : FALSE; }
