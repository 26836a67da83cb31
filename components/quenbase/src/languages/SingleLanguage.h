// Single-language detection ("Kernel.Languages.SingleDetection"): a page read with several
// recognition languages is read again with the one language most of its letters took, so
// that all its words are of one language.
#pragma once

#include <string>

#include "../PageResults.h"

namespace quenbase {

// The recogniser's code ("deu") to read the page again with, or empty when the reading
// stays: detection off for the session, one language enabled, the page's words already all
// of one language, or no letter of a language of the list. languages is the recogniser's
// list ("eng+deu"); languageOf maps its codes to LANGUAGES values. Ties go to the language
// listed first.
std::string SingleLanguageOf(int sid, const std::string& languages, const PageResults& results,
                             int (*languageOf)(const char* code));

}  // namespace quenbase
