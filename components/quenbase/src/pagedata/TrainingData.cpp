// The training-data selection of a settings collection. The recogniser has no trainable
// patterns here; the file is kept as the collection's setting and passed on.
#include "Quenbase.h"
#include "languages/SessionValues.h"

namespace {
constexpr const char* kTrainingFileSetting = "Kernel.OcrMgr.TrainingFile";
}  // namespace

RECERR kRecSetTrainingFileNameW(int sid, LPCWSTR fileName) {
  return quenbase::SetSessionUText(sid, kTrainingFileSetting, fileName ? fileName : u"");
}

RECERR kRecGetTrainingFileNameW(int sid, LPWSTR fileName, int size) {
  using namespace quenbase;
  if (!fileName) return API_PARAMETER_ERR;
  std::u16string selected;
  RECERR rc = GetSessionUText(sid, kTrainingFileSetting, selected);
  return rc == REC_OK ? CopyWide(selected, fileName, size) : rc;
}
