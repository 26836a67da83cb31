// The library's exports: the module table, MorliskInit, MorliskRelease and MorliskFlush.
#include "Morlisk.h"

#include <mutex>
#include <new>

#include "LogConfig.h"
#include "LogModule.h"
#include "LogSink.h"

std::atomic<ILogModule*> g_RecLogModules[morlisk::kModuleCount] = {};

namespace morlisk {
namespace {

struct KnownModule {
  int index;
  const char* name;
};

// The modules this library serves, by table entry.
constexpr KnownModule kKnownModules[] = {{kModuleTavrelix, "Tavrelix"}};

// Module objects are never destroyed (a caller may still hold one it read from the table
// when tracing is switched off) and live in static storage, not on the heap.
ILogModule* ModuleFor(size_t known) {
  alignas(LogModule) static unsigned char storage[std::size(kKnownModules)][sizeof(LogModule)];
  static LogModule* const modules[std::size(kKnownModules)] = {new (storage[0]) LogModule(kKnownModules[0].name)};
  return modules[known];
}

std::mutex g_initLock;
int g_initCount = 0;
bool g_tracing = false;

void SetTable(bool on) {
  for (size_t i = 0; i < std::size(kKnownModules); ++i)
    g_RecLogModules[kKnownModules[i].index].store(on ? ModuleFor(i) : nullptr, std::memory_order_release);
}

}  // namespace
}  // namespace morlisk

int MorliskInit(const char* configFileName) {
  using namespace morlisk;
  std::lock_guard<std::mutex> hold(g_initLock);
  if (g_initCount++ > 0) return g_tracing ? 1 : 0;
  std::optional<std::string> path = FindConfigFile(configFileName);
  g_tracing = path && LogSink::Instance().Open(ReadConfig(*path));
  SetTable(g_tracing);
  return g_tracing ? 1 : 0;
}

int MorliskRelease() {
  using namespace morlisk;
  std::lock_guard<std::mutex> hold(g_initLock);
  if (g_initCount == 0 || --g_initCount > 0) return 0;
  SetTable(false);
  LogSink::Instance().Close();
  g_tracing = false;
  return 0;
}

void MorliskFlush() { morlisk::LogSink::Instance().Flush(); }
