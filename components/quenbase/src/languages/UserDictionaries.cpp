/*
 * Holds the store of user dictionaries and decides whether a word is accepted for a collection.
 * Settings are read at the first word, then each word is checked under the store's lock, against
 * the open dictionary if there is one and otherwise against a private copy of the selected file.
 */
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

bool UserDictionaries::Accepts(int sid, std::u16string_view word) { return PageWords(sid).Accepts(word); }

bool UserDictionaries::PageWords::Accepts(std::u16string_view word) {
  if (!m_started) {
    m_started = true;
    std::u16string section;
    m_usable = GetSessionUText(m_sid, kUserDictionarySetting, m_path) == REC_OK &&
               (m_ownSection || GetSessionUText(m_sid, kUserDictionarySectionSetting, section) == REC_OK);
    if (!m_ownSection) m_section = tav::ToUtf8(section);
  }
  if (!m_usable) return false;
  bool accepted = false;
  Instance().With(m_sid, [&](Session& session) -> RECERR {
    if (session.open) {
      accepted = session.open->Accepts(word, m_section, m_ignoreCase);
      return REC_OK;
    }
    if (!m_fileRead && !m_path.empty()) {
      // Marked before loading, so a file that fails to load is not tried again for every later
      // word; such words are refused.
      m_fileRead = true;
      UserDictionary selected;
      if (selected.Load(tav::ToUtf8(m_path)) == REC_OK) m_file = std::move(selected);
    }
    accepted = m_file && m_file->Accepts(word, m_section, m_ignoreCase);
    return REC_OK;
  });
  return accepted;
}

}  // namespace quenbase
