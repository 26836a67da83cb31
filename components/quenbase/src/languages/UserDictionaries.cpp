#include "UserDictionaries.h"

#include "SessionValues.h"
#include "tav/win32.h"

namespace quenbase {

UserDictionaries& UserDictionaries::Instance() {
  static UserDictionaries store;
  return store;
}

RECERR UserDictionaries::Check(int sid) { return CheckSession(sid); }

void UserDictionaries::Forget(int sid) {
  std::lock_guard guard(m_lock);
  m_sessions.erase(sid);
}

void UserDictionaries::ForgetAll() {
  std::lock_guard guard(m_lock);
  m_sessions.clear();
}

bool UserDictionaries::Accepts(int sid, std::u16string_view word) {
  bool accepted = false;
  std::u16string path, section;
  if (GetSessionUText(sid, kUserDictionarySetting, path) != REC_OK ||
      GetSessionUText(sid, kUserDictionarySectionSetting, section) != REC_OK)
    return false;
  With(sid, [&](Session& session) -> RECERR {
    if (session.open) {
      accepted = session.open->Accepts(word, tav::ToUtf8(section));
    } else if (!path.empty()) {
      UserDictionary selected;
      accepted = selected.Load(tav::ToUtf8(path)) == REC_OK && selected.Accepts(word, tav::ToUtf8(section));
    }
    return REC_OK;
  });
  return accepted;
}

}  // namespace quenbase
