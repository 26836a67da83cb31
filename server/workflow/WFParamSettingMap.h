// The fixed map between workflow parameter keys and engine settings: the mapped parameters
// are filled from a document's settings when an instant workflow is made, written into the
// steps before a run, and copied back into the settings when an instant workflow ends.
#pragma once

#include <vector>

#include "../core/HubPtr.h"
#include "platform.h"

struct WFParamSettingRow {
  const char* setting;
  const char* key;
  VARTYPE type;    // VT_I4, VT_BSTR or VT_BOOL
  LONG mask;       // -1: the whole value; else the one bit a boolean stands for
  LONG direction;  // 0: setting to parameter only; 2: both ways
};

class CWFParamSettingMap {
 public:
  static const std::vector<WFParamSettingRow>& Rows();
  // One row's setting in a session into value, and value into the setting.
  static HRESULT ReadSettingToParam(int session, const WFParamSettingRow& row, DM::ICVVar* value);
  static HRESULT WriteParamToSetting(int session, const WFParamSettingRow& row, DM::ICVVar* value);
};
