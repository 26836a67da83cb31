/*
 * Picks the language for a second reading of a page by counting the letters each language took in
 * the first. Early returns give an empty code when a second reading is not called for.
 */
#include "SingleLanguage.h"

#include <numeric>
#include <sstream>
#include <vector>

#include "Quenbase.h"

namespace quenbase {

std::string SingleLanguageOf(int sid, const std::string& languages, const PageResults& results,
                             int (*languageOf)(const char* code)) {
  int detect = 0;
  if (kRecGetSingleLanguageDetection(sid, &detect) != REC_OK || !detect) return {};
  if (languages.find('+') == std::string::npos) return {};
  // At most one language was marked in the results, so there is nothing to unify.
  if (std::accumulate(results.languages.begin(), results.languages.end(), 0) <= 1) return {};
  std::vector<size_t> letters(kLanguageCount, 0);
  // Items that carry spaces are not counted, nor are letters without a valid language.
  for (const REC_LETTERITEM& letter : results.letters)
    if (letter.spaceCount == 0 && letter.info.language >= 0 && letter.info.language < kLanguageCount)
      ++letters[static_cast<size_t>(letter.info.language)];
  std::istringstream list(languages);
  std::string code, best;
  size_t most = 0;
  while (std::getline(list, code, '+')) {
    const int language = languageOf(code.c_str());
    // The <= keeps the earlier language on a tie, and since most starts at 0, a language without
    // letters is not chosen.
    if (language < 0 || language >= kLanguageCount || letters[static_cast<size_t>(language)] <= most) continue;
    most = letters[static_cast<size_t>(language)];
    best = code;
  }
  return best;
}

}  // namespace quenbase
