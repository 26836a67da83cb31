// The engine's running state: its start count, each thread's current settings collection,
// and the user-interface language (a setting of collection 0). The collections, their
// time-outs and values belong to the setting store, which the first start fills and the
// last stop empties.
#pragma once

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
  // Whether the next Stop is the last one (it forgets every collection).
  bool LastStart() const;

 private:
  mutable std::mutex m_lock;
  int m_starts = 0;
};

}  // namespace quenbase
