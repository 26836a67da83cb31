// The engine's running state.
#include "EngineState.h"

#include "settings/SettingStore.h"

namespace quenbase {
namespace {

// Counts the engine's starts, starting the setting store on the first and stopping it when the
// last is undone. Settings calls pass on to that store, while the selected sid is kept per thread,
// so one thread's SelectSession does not affect another's. The count is guarded by m_lock, which
// stays held while the store starts or stops.
thread_local int t_currentSession = 0;
constexpr const char* kUILanguage = "Kernel.UILanguage";

SettingStore& Store() { return SettingStore::Instance(); }

}  // namespace

EngineState& EngineState::Instance() {
  static EngineState state;
  return state;
}

RECERR EngineState::Start() {
  std::lock_guard guard(m_lock);
  // The count goes up even when the engine already runs, so a caller who gets API_INIT_WARN owes a
  // Stop as well.
  if (m_starts++ > 0) return API_INIT_WARN;
  Store().Start();
  return REC_OK;
}

RECERR EngineState::Stop() {
  std::lock_guard guard(m_lock);
  if (m_starts == 0) return API_INIT_ERR;
  if (--m_starts == 0) Store().Stop();
  return REC_OK;
}

RECERR EngineState::CheckStarted() const {
  std::lock_guard guard(m_lock);
  return m_starts > 0 ? REC_OK : API_INIT_ERR;
}

RECERR EngineState::SelectSession(int sid) {
  const RECERR rc = Store().CheckSession(sid);
  // A refused sid leaves the thread's earlier choice in place.
  if (rc == REC_OK) t_currentSession = sid;
  return rc;
}

bool EngineState::LastStart() const {
  std::lock_guard guard(m_lock);
  return m_starts == 1;
}

int EngineState::CurrentSession() { return t_currentSession; }

RECERR EngineState::DeleteUserNodes(int sid) { return Store().DeleteUserNodes(sid); }

RECERR EngineState::GetTimeOut(int sid, int* milliseconds) const { return Store().GetTimeOut(sid, milliseconds); }

RECERR EngineState::SetTimeOut(int sid, int milliseconds) { return Store().SetTimeOut(sid, milliseconds); }

RECERR EngineState::SetUILang(const char* code) {
  HSETTING setting = 0;
  // The language is written to collection 0, whatever session the thread has selected, and
  // GetUILang reads it there.
  RECERR rc = Store().GetHandle(0, kUILanguage, &setting);
  if (rc != REC_OK) return rc;
  return Store().WriteValue(0, setting, [code](const SettingDefinition&, SettingValue& value) {
    value.text = code;
    return REC_OK;
  });
}

RECERR EngineState::GetUILang(std::string& code) const {
  HSETTING setting = 0;
  RECERR rc = Store().GetHandle(0, kUILanguage, &setting);
  if (rc != REC_OK) return rc;
  return Store().ReadValue(0, setting, [&code](const SettingDefinition&, const SettingValue& value) {
    code = value.text;
    return REC_OK;
  });
}

}  // namespace quenbase
