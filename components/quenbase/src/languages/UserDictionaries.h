// The user dictionaries of the settings collections: for each, the dictionary open for
// maintenance with its unsaved state. The selected file and section are settings of the
// collection ("Kernel.Spell.UserDictionary", "Kernel.Spell.UserDictionarySection").
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "UserDictionary.h"

namespace quenbase {

inline constexpr const char* kUserDictionarySetting = "Kernel.Spell.UserDictionary";
inline constexpr const char* kUserDictionarySectionSetting = "Kernel.Spell.UserDictionarySection";

class UserDictionaries {
 public:
  static UserDictionaries& Instance();

  struct Session {
    std::unique_ptr<UserDictionary> open;       // the maintenance dictionary
    bool dirty = false;
    size_t sectionWalk = 0;
  };

  // Runs work(session) under the store's lock for an existing collection; its result is
  // the result.
  template <class Work>
  RECERR With(int sid, Work&& work);
  // As With, for the open maintenance dictionary (SPL_NOINIT_ERR when none is open).
  template <class Work>
  RECERR WithOpen(int sid, Work&& work);

  // Forgets a collection's dictionary (when the collection is deleted), or every one (when
  // the engine stops).
  void Forget(int sid);
  void ForgetAll();

  // Whether the session's dictionary accepts a word: the open one, else the selected file.
  bool Accepts(int sid, std::u16string_view word);

  // The session's dictionary as the words of one page are checked against it: the open one
  // is asked each time, the selected file is read once, at the first word asked.
  class PageWords {
   public:
    explicit PageWords(int sid) : m_sid(sid) {}
    // The words of one section (a zone's) in place of the session's, case aside or not.
    PageWords(int sid, std::string section, bool ignoreCase)
        : m_sid(sid), m_ownSection(true), m_ignoreCase(ignoreCase), m_section(std::move(section)) {}
    bool Accepts(std::u16string_view word);

   private:
    const int m_sid;
    const bool m_ownSection = false, m_ignoreCase = false;
    bool m_started = false, m_usable = false, m_fileRead = false;
    std::u16string m_path;
    std::string m_section;
    std::optional<UserDictionary> m_file;
  };

 private:
  RECERR Check(int sid);

  std::recursive_mutex m_lock;
  std::map<int, Session> m_sessions;
};

template <class Work>
RECERR UserDictionaries::With(int sid, Work&& work) {
  RECERR rc = Check(sid);
  if (rc != REC_OK) return rc;
  std::lock_guard guard(m_lock);
  return work(m_sessions[sid]);
}

template <class Work>
RECERR UserDictionaries::WithOpen(int sid, Work&& work) {
  return With(sid, [&](Session& session) -> RECERR {
    if (!session.open) return SPL_NOINIT_ERR;
    return work(session, *session.open);
  });
}

}  // namespace quenbase
