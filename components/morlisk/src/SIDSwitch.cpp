// The engine's current settings collection, switched for a scope. The engine library's
// functions are found at run time, so the tracing library does not depend on it.
#include <dlfcn.h>

#include "Morlisk.h"

namespace {

using GetSid = int32_t (*)(int*);
using SetSid = int32_t (*)(int);

// The engine library's function: from the library when it is loaded (also when it was
// loaded for a module opened with local scope), else from the global scope.
template <class F>
F Find(const char* name) {
  void* symbol = nullptr;
  if (void* engine = ::dlopen("libQuenbase.so", RTLD_LAZY | RTLD_NOLOAD)) {
    symbol = ::dlsym(engine, name);
    ::dlclose(engine);
  }
  if (!symbol) symbol = ::dlsym(RTLD_DEFAULT, name);
  return reinterpret_cast<F>(symbol);
}

}  // namespace

CSIDSwitch::CSIDSwitch(int sid) {
  const auto get = Find<GetSid>("kGetSID");
  const auto set = Find<SetSid>("kSetSID");
  if (!get || !set || get(&m_previous) < 0) return;
  m_switched = set(sid) >= 0;
}

CSIDSwitch::~CSIDSwitch() {
  if (!m_switched) return;
  if (const auto set = Find<SetSid>("kSetSID")) set(m_previous);
}
