// The engine's running state: its start count, its settings collections (sessions) with
// their time-outs, each thread's current collection, and the user-interface language.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "Quenbase.h"

namespace quenbase {

class EngineState {
 public:
  static EngineState& Instance();

  RECERR Start();
  RECERR Stop();

  // The calling thread's current collection (0 until selected).
  RECERR SelectSession(int sid);
  static int CurrentSession();
  RECERR DeleteUserNodes(int sid);
  RECERR GetTimeOut(int sid, int* milliseconds) const;
  RECERR SetTimeOut(int sid, int milliseconds);

  // code must already be one the engine offers.
  RECERR SetUILang(const char* code);
  RECERR GetUILang(std::string& code) const;

  // REC_OK when started, else API_INIT_ERR.
  RECERR CheckStarted() const;

 private:
  struct Session {
    int timeOut = 0;
  };

  // Under m_lock: API_INIT_ERR when stopped, API_PARAMETER_ERR for an unknown collection.
  RECERR FindSession(int sid, const Session** session) const;

  mutable std::mutex m_lock;
  int m_starts = 0;
  std::map<int, Session> m_sessions;
  std::string m_uiLang;
};

}  // namespace quenbase
