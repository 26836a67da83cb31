// The thread locale (per thread, 0x409 at first) and the system and user defaults.
#include "tav/win32.h"

namespace {

constexpr LCID kDefaultLcid = 0x0409;
thread_local LCID t_threadLocale = kDefaultLcid;

}  // namespace

EXTERN_C LCID WINAPI GetThreadLocale() { return t_threadLocale; }

// The default-locale aliases name the default; a locale without a primary language fails.
EXTERN_C BOOL WINAPI SetThreadLocale(LCID Locale) {
  if (Locale == LOCALE_USER_DEFAULT || Locale == LOCALE_SYSTEM_DEFAULT) Locale = kDefaultLcid;
  if ((Locale & 0x3FF) == LANG_NEUTRAL || (Locale >> 20) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_threadLocale = Locale;
  return TRUE;
}

EXTERN_C LCID WINAPI GetSystemDefaultLCID() { return kDefaultLcid; }

EXTERN_C LCID WINAPI GetUserDefaultLCID() { return kDefaultLcid; }

EXTERN_C LANGID WINAPI GetSystemDefaultLangID() { return LANGIDFROMLCID(kDefaultLcid); }

EXTERN_C LANGID WINAPI GetUserDefaultLangID() { return LANGIDFROMLCID(kDefaultLcid); }
