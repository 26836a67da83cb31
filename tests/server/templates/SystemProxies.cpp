// Compiles the event proxies generated from the system's own IDL, so that a proxy the
// generator cannot write for one of the system's event interfaces fails this build.
#include "TavrelixProxies.h"
