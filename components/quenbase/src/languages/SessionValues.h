// The language values of a settings collection, kept as texts under their setting names
// ("Kernel.Languages", "Kernel.OcrMgr.BarTypes", "Kernel.Spell.VerticalDicts").
#pragma once

#include <string>

#include "QuenbaseErrors.h"

namespace quenbase {

// REC_OK when the collection exists; API_INIT_ERR while the engine is stopped, else
// API_PARAMETER_ERR.
RECERR CheckSession(int sid);

// The collection's text of a setting (fallback when it was never set).
RECERR GetSessionText(int sid, const char* name, const char* fallback, std::string& value);
RECERR SetSessionText(int sid, const char* name, const std::string& value);

}  // namespace quenbase
