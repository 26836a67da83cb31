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

bool UserDictionaries::Accepts(int sid, std::u16string_view word) {
  bool accepted = false;
  With(sid, [&](Session& session) -> RECERR {
    const std::string section = tav::ToUtf8(session.section);
    if (session.open) {
      accepted = session.open->Accepts(word, section);
    } else if (!session.path.empty()) {
      UserDictionary selected;
      accepted = selected.Load(tav::ToUtf8(session.path)) == REC_OK && selected.Accepts(word, section);
    }
    return REC_OK;
  });
  return accepted;
}

}  // namespace quenbase
