// The process-wide setting store: the tree of definitions, the settings collections with
// their values and time-outs, and the setting files. One reader-writer lock guards it all:
// reads share it, writes, collection changes, loads and tree changes take it alone. A
// value equal to its default is not kept, so a collection holds only what was changed.
#pragma once

#include <climits>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "SettingTree.h"

namespace quenbase {

class SettingStore {
 public:
  // The session argument of ReadValue that reads the default instead.
  static constexpr int kDefaults = INT_MIN;

  static SettingStore& Instance();

  // The first start: the engine's settings and collection 0. Stop forgets everything.
  void Start();
  void Stop();

  // Collections.
  int CreateSession(int source);
  RECERR DeleteSession(int sid);
  RECERR CheckSession(int sid) const;
  RECERR GetTimeOut(int sid, int* milliseconds) const;
  RECERR SetTimeOut(int sid, int milliseconds);
  // Removes every node made through the API.
  RECERR DeleteUserNodes(int sid);

  // The tree.
  RECERR GetHandle(HSETTING parent, const char* name, HSETTING* found) const;
  RECERR NextChild(HSETTING parent, HSETTING current, HSETTING* next) const;
  RECERR FullName(HSETTING setting, std::string& name) const;
  RECERR Create(HSETTING parent, const char* name, SettingDefinition definition, HSETTING* made);
  // A node of the engine's own made while it runs (a scanner's settings): as Create, but
  // without STSFLG_USER, so DeleteUserNodes keeps it.
  RECERR CreateOwn(HSETTING parent, const char* name, SettingDefinition definition, HSETTING* made);
  RECERR Delete(HSETTING setting, bool subtree);

  // f(definition) under the shared lock; f answers the result.
  template <class F>
  RECERR ReadDefinition(HSETTING setting, F&& f) const {
    std::shared_lock lock(m_lock);
    const SettingDefinition* definition = nullptr;
    const RECERR rc = FindLocked(setting, &definition);
    return rc == REC_OK ? f(*definition) : rc;
  }

  // f(definition, value) under the shared lock with the collection's value, or with sid
  // kDefaults the default.
  template <class F>
  RECERR ReadValue(int sid, HSETTING setting, F&& f) const {
    std::shared_lock lock(m_lock);
    const SettingDefinition* definition = nullptr;
    RECERR rc = FindLocked(setting, &definition);
    if (rc != REC_OK) return rc;
    if (sid == kDefaults) return f(*definition, definition->defaults);
    const Session* session = nullptr;
    rc = FindSessionLocked(sid, &session);
    if (rc != REC_OK) return rc;
    return f(*definition, ValueLocked(*session, setting, *definition));
  }

  // f(definition, value) on a working copy of the collection's value; the copy is stored
  // only when f succeeds.
  template <class F>
  RECERR WriteValue(int sid, HSETTING setting, F&& f) {
    std::unique_lock lock(m_lock);
    const SettingDefinition* definition = nullptr;
    RECERR rc = FindLocked(setting, &definition);
    const Session* found = nullptr;
    if (rc == REC_OK) rc = FindSessionLocked(sid, &found);
    if (rc != REC_OK) return rc;
    Session& session = ValueSessionLocked(sid, *definition);
    SettingValue value = ValueLocked(session, setting, *definition);
    rc = f(*definition, value);
    if (rc >= 0) StoreLocked(session, setting, *definition, std::move(value));
    return rc;
  }

  RECERR SetToDefault(int sid, HSETTING setting, bool recursive);
  RECERR CopyValues(HSETTING setting, int sourceSid, int targetSid, bool recursive);

  // Setting files (the format is SettingFile's).
  RECERR Save(int sid, HSETTING setting, const std::string& path, bool full, bool append) const;
  RECERR Load(int sid, const std::string& path);
  // The line of the calling thread's last file refused as malformed, else 0.
  static int LastFileErrorLine();

 private:
  struct Session {
    int timeOut = 0;
    std::unordered_map<HSETTING, SettingValue> values;
  };

  SettingStore() = default;

  // Under the lock.
  RECERR FindLocked(HSETTING setting, const SettingDefinition** definition) const;
  RECERR FindSessionLocked(int sid, const Session** session) const;
  // The collection that holds the setting's value: collection 0 for STSFLG_GLOBAL.
  Session& ValueSessionLocked(int sid, const SettingDefinition& definition);
  const SettingValue& ValueLocked(const Session& session, HSETTING setting,
                                  const SettingDefinition& definition) const;
  void StoreLocked(Session& session, HSETTING setting, const SettingDefinition& definition, SettingValue value);
  void ForgetValuesLocked(const std::vector<HSETTING>& nodes);
  std::string BlockLocked(int sid, HSETTING setting, bool full) const;
  void ApplyLocked(int sid, const struct SettingFileEntry& entry);

  mutable std::shared_mutex m_lock;
  bool m_started = false;
  SettingTree m_tree;
  std::map<int, Session> m_sessions;
  int m_nextSid = 1;  // never reused while the process runs
};

}  // namespace quenbase
