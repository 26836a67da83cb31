// The hub's smart pointer DM::IP<T> and the hub interfaces it carries. The template is the
// hub's own (its operations take and return it by value), so it lives in the hub's public
// headers; the server includes it from here.
#pragma once

#include "DMPtr.h"
#include "Duskmere.h"
