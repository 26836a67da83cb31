/*
 * Hands out numbers from one atomic counter, stepping over 0 after a wrap-around.
 */
#include "ObjectLife.h"

#include <atomic>

namespace {
std::atomic<LONG> g_lastUniqueId{0};
}  // namespace

LONG NextUniqueId() {
  LONG id = ++g_lastUniqueId;
  while (id == 0) id = ++g_lastUniqueId;
  return id;
}
