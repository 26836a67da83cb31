// The enabled recognition languages of a settings collection and the recognition data
// behind them. The setting "Kernel.Languages" holds the English names of the enabled
// languages, separated by commas (ISO codes are shared by several of the engine's
// languages, names are not).
#include <sys/stat.h>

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
constexpr int kEnglish = 0;
constexpr int kChineseSimplified = 120, kChineseTraditional = 121, kKorean = 122, kSerbianLatin = 29;

std::string LanguageName(int language) {
  LANGUAGE_INFO info;
  return kRecGetLanguageInfo(language, &info) == REC_OK ? std::string(info.name) : std::string();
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
  RECERR rc = GetSessionText(sid, kLanguagesSetting, LanguageName(kEnglish).c_str(), text);
  if (rc != REC_OK) return rc;
  std::memset(flags, 0, sizeof(unsigned int) * kLanguageCount);
  for (const std::string& name : SplitList(text, ','))
    for (int language = 0; language < kLanguageCount; ++language)
      if (LanguageName(language) == name) flags[language] = 1;
  return REC_OK;
}

RECERR kRecSetLanguages(int sid, const unsigned int flags[]) {
  using namespace quenbase;
  if (!flags) return API_PARAMETER_ERR;
  std::vector<std::string> names;
  for (int language = 0; language < kLanguageCount; ++language)
    if (flags[language] != 0) names.push_back(LanguageName(language));
  return SetSessionText(sid, kLanguagesSetting, JoinList(names, ','));
}

RECERR kRecGetTesseractLanguagesA(int sid, LPSTR buffer, int size) {
  using namespace quenbase;
  if (!buffer || size <= 0) return API_PARAMETER_ERR;
  buffer[0] = '\0';
  unsigned int flags[kLanguageCount];
  RECERR rc = kRecGetLanguages(sid, flags);
  if (rc != REC_OK) return rc;
  std::vector<std::string> names;
  for (int language = 0; language < kLanguageCount; ++language)
    if (flags[language] == 1 && RecognitionDataInstalled(language)) names.push_back(RecognitionDataName(language));
  const std::string text = names.empty() ? std::string("eng") : JoinList(names, '+');
  if (text.size() + 1 > static_cast<size_t>(size)) return API_BUFFERSIZE_ERR;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return REC_OK;
}

RECERR kRecIsLanguageInstalled(int language, int* installed) {
  using namespace quenbase;
  if (!installed || language < 0 || language >= kLanguageCount) return API_PARAMETER_ERR;
  *installed = RecognitionDataInstalled(language) ? 1 : 0;
  return REC_OK;
}
