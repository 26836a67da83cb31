// The words of the vertical dictionaries, for the checker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QuenbaseErrors.h"

namespace quenbase {

// The names enabled in a collection.
RECERR EnabledVerticalDictionaries(int sid, std::vector<std::string>& names);
// True when a dictionary of the language enabled in the collection lists the word.
bool VerticalDictionariesAccept(int sid, int language, std::u16string_view word);

}  // namespace quenbase
