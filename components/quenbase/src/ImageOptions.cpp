// The image options of each settings collection.
#include "ImageOptions.h"

#include "EngineState.h"

namespace quenbase {
namespace {

// Only the return code of GetTimeOut matters; the time itself is discarded.
RECERR CheckSession(int sid) {
  int timeOut = 0;
  return EngineState::Instance().GetTimeOut(sid, &timeOut);
}

}  // namespace

ImageOptions& ImageOptions::Instance() {
  static ImageOptions options;
  return options;
}

RECERR ImageOptions::Get(int sid, SessionImageOptions& options) const {
  RECERR rc = CheckSession(sid);
  if (rc != REC_OK) return rc;
  std::lock_guard guard(m_lock);
  // find instead of operator[] keeps a read from adding an entry. The options are copied out under
  // the lock, so the caller works on a snapshot.
  auto found = m_options.find(sid);
  options = found == m_options.end() ? SessionImageOptions{} : found->second;
  return REC_OK;
}

RECERR ImageOptions::Update(int sid, const std::function<void(SessionImageOptions&)>& change) {
  RECERR rc = CheckSession(sid);
  if (rc != REC_OK) return rc;
  std::lock_guard guard(m_lock);
  // Creates the entry with defaults on first use. The callback runs under m_lock, which is not
  // recursive, so it must not call back into this object.
  change(m_options[sid]);
  return REC_OK;
}

void ImageOptions::Clear() {
  std::lock_guard guard(m_lock);
  m_options.clear();
}

}  // namespace quenbase
