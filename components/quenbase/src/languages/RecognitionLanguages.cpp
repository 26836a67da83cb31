// The enabled recognition languages of a settings collection and the recognition data
// behind them. The setting "Kernel.Languages" names the enabled languages, separated by
// commas, each by its ISO 639-2/B code; a language whose code is empty or already names an
// earlier language is named by its Windows abbreviation, else by its English name.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Quenbase.h"
#include "SessionValues.h"
#include "RecognitionData.h"
#include "TextLists.h"

namespace quenbase {
namespace {

constexpr const char* kLanguagesSetting = "Kernel.Languages";
constexpr int kChineseSimplified = 120, kChineseTraditional = 121, kKorean = 122, kSerbianLatin = 29;

// The name of each language in the setting, in LANGUAGES order.
const std::vector<std::string>& LanguageNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made;
    for (int language = 0; language < kLanguageCount; ++language) {
      LANGUAGE_INFO info;
      kRecGetLanguageInfo(language, &info);
      const bool shared = !*info.iso639_2b || std::find(made.begin(), made.end(), info.iso639_2b) != made.end();
      made.emplace_back(!shared ? info.iso639_2b : *info.win ? info.win : info.name);
    }
    return made;
  }();
  return names;
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The folder of the recognition data: TESSDATA_PREFIX when set, else the system's.
std::string RecognitionDataFolder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) {
    std::string folder(prefix);
    if (folder.back() != '/') folder += '/';
    return folder;
  }
  for (const char* folder : {"/usr/share/tesseract-ocr/5/tessdata/", "/usr/share/tesseract-ocr/4.00/tessdata/"}) {
    struct stat status {};
    if (::stat(folder, &status) == 0 && S_ISDIR(status.st_mode)) return folder;
  }
  return "/usr/share/tesseract-ocr/5/tessdata/";
}

}  // namespace

// The recognition data's name of a language ("deu"); empty for a language without a code.
std::string RecognitionDataName(int language) {
  switch (language) {
    case kChineseSimplified: return "chi_sim";
    case kChineseTraditional: return "chi_tra";
    case kKorean: return "kor";
    case kSerbianLatin: return "srp_latn";
    default: break;
  }
  LANGUAGE_INFO info;
  if (kRecGetLanguageInfo(language, &info) != REC_OK) return {};
  return info.iso639_3;
}

bool RecognitionDataInstalled(int language) {
  const std::string name = RecognitionDataName(language);
  return !name.empty() && IsFile(RecognitionDataFolder() + name + ".traineddata");
}

}  // namespace quenbase

RECERR kRecGetLanguages(int sid, unsigned int flags[]) {
  using namespace quenbase;
  if (!flags) return API_PARAMETER_ERR;
  std::string text;
  RECERR rc = GetSessionText(sid, kLanguagesSetting, text);
  if (rc != REC_OK) return rc;
  std::memset(flags, 0, sizeof(unsigned int) * kLanguageCount);
  const std::vector<std::string>& names = LanguageNames();
  for (const std::string& name : SplitList(text, ',')) {
    auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end()) flags[found - names.begin()] = 1;
  }
  return REC_OK;
}

RECERR kRecSetLanguages(int sid, const unsigned int flags[]) {
  using namespace quenbase;
  if (!flags) return API_PARAMETER_ERR;
  std::vector<std::string> names;
  for (int language = 0; language < kLanguageCount; ++language)
    if (flags[language] != 0) names.push_back(LanguageNames()[static_cast<size_t>(language)]);
  return SetSessionText(sid, kLanguagesSetting, JoinList(names, ','));
}

RECERR kRecGetTesseractLanguagesA(int sid, LPSTR buffer, int size) {
  using namespace quenbase;
  if (!buffer || size <= 0) return API_PARAMETER_ERR;
  buffer[0] = '\0';
  unsigned int flags[kLanguageCount];
  RECERR rc = kRecGetLanguages(sid, flags);
  if (rc != REC_OK) return rc;
  // An enabled language without data is never dropped silently: the installed ones are
  // written and the answer says one is missing.
  std::vector<std::string> names;
  bool missing = false;
  for (int language = 0; language < kLanguageCount; ++language) {
    if (flags[language] != 1) continue;
    if (RecognitionDataInstalled(language))
      names.push_back(RecognitionDataName(language));
    else
      missing = true;
  }
  const std::string text = names.empty() ? std::string("eng") : JoinList(names, '+');
  if (text.size() + 1 > static_cast<size_t>(size)) return API_BUFFERSIZE_ERR;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return missing ? OCR_LANGUAGE_ERR : REC_OK;
}

RECERR kRecIsLanguageInstalled(int language, int* installed) {
  using namespace quenbase;
  if (!installed || language < 0 || language >= kLanguageCount) return API_PARAMETER_ERR;
  *installed = RecognitionDataInstalled(language) ? 1 : 0;
  return REC_OK;
}
