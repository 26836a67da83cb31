// The engine's running state.
#include "EngineState.h"

namespace quenbase {
namespace {
thread_local int t_currentSession = 0;
}  // namespace

EngineState& EngineState::Instance() {
  static EngineState state;
  return state;
}

RECERR EngineState::Start() {
  std::lock_guard guard(m_lock);
  if (m_starts++ > 0) return API_INIT_WARN;
  m_sessions[0] = Session{};
  m_uiLang = "ENU";
  return REC_OK;
}

RECERR EngineState::Stop() {
  std::lock_guard guard(m_lock);
  if (m_starts == 0) return API_INIT_ERR;
  if (--m_starts == 0) {
    m_sessions.clear();
    m_uiLang.clear();
  }
  return REC_OK;
}

RECERR EngineState::CheckStarted() const {
  std::lock_guard guard(m_lock);
  return m_starts > 0 ? REC_OK : API_INIT_ERR;
}

RECERR EngineState::FindSession(int sid, const Session** session) const {
  if (m_starts == 0) return API_INIT_ERR;
  auto found = m_sessions.find(sid);
  if (found == m_sessions.end()) return API_PARAMETER_ERR;
  *session = &found->second;
  return REC_OK;
}

RECERR EngineState::SelectSession(int sid) {
  std::lock_guard guard(m_lock);
  const Session* session = nullptr;
  RECERR rc = FindSession(sid, &session);
  if (rc == REC_OK) t_currentSession = sid;
  return rc;
}

int EngineState::CurrentSession() { return t_currentSession; }

RECERR EngineState::DeleteUserNodes(int sid) {
  std::lock_guard guard(m_lock);
  const Session* session = nullptr;
  return FindSession(sid, &session);  // the collections hold no user nodes yet
}

RECERR EngineState::GetTimeOut(int sid, int* milliseconds) const {
  std::lock_guard guard(m_lock);
  const Session* session = nullptr;
  RECERR rc = FindSession(sid, &session);
  if (rc == REC_OK) *milliseconds = session->timeOut;
  return rc;
}

RECERR EngineState::SetTimeOut(int sid, int milliseconds) {
  std::lock_guard guard(m_lock);
  const Session* session = nullptr;
  RECERR rc = FindSession(sid, &session);
  if (rc != REC_OK) return rc;
  if (milliseconds < 0) return API_PARAMETER_ERR;
  m_sessions[sid].timeOut = milliseconds;
  return REC_OK;
}

RECERR EngineState::SetUILang(const char* code) {
  std::lock_guard guard(m_lock);
  if (m_starts == 0) return API_INIT_ERR;
  m_uiLang = code;
  return REC_OK;
}

RECERR EngineState::GetUILang(std::string& code) const {
  std::lock_guard guard(m_lock);
  if (m_starts == 0) return API_INIT_ERR;
  code = m_uiLang;
  return REC_OK;
}

}  // namespace quenbase
