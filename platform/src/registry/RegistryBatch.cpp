// Batches of registry changes, written to the file once (the registrar's scripts use them).
#include "registry/RegistryStore.h"
#include "tav/win32.h"

namespace tav {

void BeginRegistryBatch() { registry::Store::Instance().BeginBatch(); }

LONG EndRegistryBatch() { return registry::Store::Instance().EndBatch(); }

}  // namespace tav
