// The platform layer: every COM, OLE Automation and Win32 name a client or the server uses.
#pragma once

#include "tav/types.h"
#include "tav/autotypes.h"
#include "tav/interfaces.h"
#if __has_include("tav/oleauto.h")
#include "tav/oleauto.h"
#endif
#if __has_include("tav/win32.h")
#include "tav/win32.h"
#endif
#if __has_include("tav/sync.h")
#include "tav/sync.h"
#endif
#if __has_include("tav/com.h")
#include "tav/com.h"
#endif
#if __has_include("tav/registry.h")
#include "tav/registry.h"
#endif
#if __has_include("tav/activation.h")
#include "tav/activation.h"
#endif
#if __has_include("tav/gdi.h")
#include "tav/gdi.h"
#endif
#if __has_include("tav/typeinfo.h")
#include "tav/typeinfo.h"
#endif
