// The loading options of a session that live in its settings.
#include "Quenbase.h"

namespace {

using namespace quenbase;

// Negative values are refused before any lookup. The setting's handle is looked up by name with 0
// as first argument, and the value is then stored under the caller's sid.
RECERR SetOption(int sid, const char* name, int value) {
  if (value < 0) return API_PARAMETER_ERR;
  HSETTING setting = 0;
  const RECERR rc = kRecSettingGetHandle(0, name, &setting, nullptr);
  return rc != REC_OK ? rc : kRecSettingSetInt(sid, setting, value);
}

// Mirrors SetOption: an unknown name returns the lookup's own error, and value is then not written
// by this function.
RECERR GetOption(int sid, const char* name, int* value) {
  if (!value) return API_PARAMETER_ERR;
  HSETTING setting = 0;
  const RECERR rc = kRecSettingGetHandle(0, name, &setting, nullptr);
  return rc != REC_OK ? rc : kRecSettingGetInt(sid, setting, value);
}

}  // namespace

RECERR kRecSetImgRotation(int sid, int value) { return SetOption(sid, "Kernel.Imf.Rotation", value); }
RECERR kRecGetImgRotation(int sid, int* value) { return GetOption(sid, "Kernel.Imf.Rotation", value); }
RECERR kRecSetImgDeskew(int sid, int value) { return SetOption(sid, "Kernel.Imf.Deskew", value); }
RECERR kRecGetImgDeskew(int sid, int* value) { return GetOption(sid, "Kernel.Imf.Deskew", value); }
