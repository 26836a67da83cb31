// The user dictionaries of the settings collections: for each, the selected file and
// section, and the dictionary open for maintenance with its unsaved state.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "UserDictionary.h"

namespace quenbase {

class UserDictionaries {
 public:
  static UserDictionaries& Instance();

  struct Session {
    std::u16string path, section;               // the selected file and section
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

  // Forgets a collection's dictionaries (when the collection is deleted).
  void Forget(int sid);

  // Whether the session's dictionary accepts a word: the open one, else the selected file.
  bool Accepts(int sid, std::u16string_view word);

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
