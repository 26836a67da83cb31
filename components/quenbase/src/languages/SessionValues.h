// The language values of a settings collection, kept in the setting store under their
// setting names ("Kernel.Languages", "Kernel.OcrMgr.BarTypes", "Kernel.Spell.VerticalDicts",
// "Kernel.Spell.UserDictionary", "Kernel.Spell.UserDictionarySection").
#pragma once

#include <string>

#include "Quenbase.h"

namespace quenbase {

// REC_OK when the collection exists; API_INIT_ERR while the engine is stopped, else
// API_PARAMETER_ERR.
RECERR CheckSession(int sid);

// The collection's value of a text setting (copied out of the store).
RECERR GetSessionText(int sid, const char* name, std::string& value);
RECERR SetSessionText(int sid, const char* name, const std::string& value);
RECERR GetSessionUText(int sid, const char* name, std::u16string& value);
RECERR SetSessionUText(int sid, const char* name, const std::u16string& value);

// The collection's value of an integer, boolean or enumerated setting, and of an integer
// array (count elements).
RECERR GetSessionInt(int sid, const char* name, int& value);
// The value, or fallback when the setting or the collection cannot be read.
int SessionIntOr(int sid, const char* name, int fallback);
RECERR SetSessionInt(int sid, const char* name, int value);
RECERR GetSessionInts(int sid, const char* name, int* values, int count);
RECERR SetSessionInts(int sid, const char* name, const int* values, int count);
// Copies text into a buffer of size units (a null buffer takes nothing), or leaves it empty
// with API_BUFFERSIZE_ERR when it does not fit.
RECERR CopyWide(const std::u16string& text, LPWSTR buffer, int size);

}  // namespace quenbase
