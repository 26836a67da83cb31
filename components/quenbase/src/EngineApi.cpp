// Start and stop, settings collections and their time-outs, modules, image formats and
// the thresholds dialog.
#include <string_view>

#include "EngineState.h"
#include "ImageOptions.h"
#include "Quenbase.h"
#include "languages/UserDictionaries.h"
#include "pagedata/SessionNumbers.h"
#include "RecognitionModule.h"
#include "RecognizerPool.h"
#include "SpellingSuggestions.h"

namespace {

bool ValidName(LPCWSTR name) {
  return !name || std::u16string_view(name).size() <= static_cast<size_t>(quenbase::kMaxNameLength);
}

}  // namespace

RECERR kRecInitW(LPCWSTR company, LPCWSTR product) {
  if (!ValidName(company) || !ValidName(product)) return quenbase::API_PARAMETER_ERR;
  RECERR rc = quenbase::EngineState::Instance().Start();
  if (rc == quenbase::REC_OK) quenbase::RecognitionModule::Instance().Load();  // once per process
  return rc;
}

RECERR kRecQuit() {
  // Scanning ends before the last stop, so that it saves its settings while they are there.
  if (quenbase::EngineState::Instance().LastStart()) kRecScanQuit();
  RECERR rc = quenbase::EngineState::Instance().Stop();
  if (rc == quenbase::REC_OK && quenbase::EngineState::Instance().CheckStarted() != quenbase::REC_OK) {
    quenbase::ImageOptions::Instance().Clear();  // the last stop forgets the collections
    quenbase::UserDictionaries::Instance().ForgetAll();
    quenbase::SessionNumbers::ForgetAll();
    quenbase::RecognizerPool::Instance().Clear();
    quenbase::SpellingSuggestions::Instance().Clear();
    kRecScanQuit();                                 // and scanning, if a scan held it above
  }
  return rc;
}

RECERR kSetSID(int sid) { return quenbase::EngineState::Instance().SelectSession(sid); }

RECERR kRecSettingDeleteUserNodes(int sid, int flags) {
  if (flags != 0) return quenbase::API_PARAMETER_ERR;
  return quenbase::EngineState::Instance().DeleteUserNodes(sid);
}

RECERR kRecGetTimeOut(int sid, int* milliseconds) {
  if (!milliseconds) return quenbase::API_PARAMETER_ERR;
  return quenbase::EngineState::Instance().GetTimeOut(sid, milliseconds);
}

RECERR kRecSetTimeOut(int sid, int milliseconds) {
  return quenbase::EngineState::Instance().SetTimeOut(sid, milliseconds);
}

RECERR kRecPreloadModule(int module) {
  RECERR rc = quenbase::EngineState::Instance().CheckStarted();
  if (rc != quenbase::REC_OK) return rc;
  return module >= 0 && module < 25 ? quenbase::REC_OK : quenbase::API_PARAMETER_ERR;
}

RECERR kRecIsMultipageImgFileFormat(int format, int* multipage) {
  if (!multipage || format < 0 || format > 44) return quenbase::API_PARAMETER_ERR;
  *multipage = (format <= 6 || (format >= 25 && format <= 31)) ? 1 : 0;
  return quenbase::REC_OK;
}

RECERR kRecShowThresholdsDialog(HWND /*parent*/, int /*reserved*/, int /*flags*/) {
  RECERR rc = quenbase::EngineState::Instance().CheckStarted();
  return rc == quenbase::REC_OK ? quenbase::API_DIALOGCANCEL_WARN : rc;
}
