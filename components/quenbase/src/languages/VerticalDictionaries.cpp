// Vertical dictionaries: the word lists <data>/vertical/<iso639-2b>_<Name>.dic (a spelling
// dictionary with its .aff beside it, or a plain list of words) and the add-on word lists
// of the spelling folders (<code>_<Name>.dic without an .aff), and the names enabled in
// a settings collection (the setting "Kernel.Spell.VerticalDicts", separated by '|'),
// whose words the checker accepts.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "EngineFolders.h"
#include "Quenbase.h"
#include "SessionValues.h"
#include "TextLists.h"
#include "VerticalWords.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

constexpr const char* kVerticalSetting = "Kernel.Spell.VerticalDicts";

struct VerticalDictionary {
  std::string name;
  int language;
  std::string file;
};

// A dictionary file "<code>_<Name>.dic" of a folder, when its code names a language and
// its name fits a slot.
bool Named(const std::string& folder, const std::string& file, VerticalDictionary& found) {
  const std::string stem = file.substr(0, file.size() - 4);
  const size_t underscore = stem.find('_');
  if (underscore == std::string::npos || underscore + 1 == stem.size()) return false;
  const std::string name = stem.substr(underscore + 1);
  int language = -1;
  if (name.size() >= static_cast<size_t>(kVerticalNameSize) ||
      kRecFindLanguageA(stem.substr(0, underscore).c_str(), &language) != REC_OK)
    return false;
  found = {name, language, folder + file};
  return true;
}

// The dictionaries installed now: the engine's own folder first, then the add-on word
// lists of the spelling folders (a .dic without an .aff of its own, such as Debian's
// en_med_glut.dic: "med_glut", English), each in file-name order. A name found twice
// for one language is listed once.
std::vector<VerticalDictionary> Installed() {
  std::vector<VerticalDictionary> list;
  auto add = [&list](const VerticalDictionary& d) {
    const bool listed = std::any_of(list.begin(), list.end(), [&d](const VerticalDictionary& x) {
      return x.language == d.language && ::strcasecmp(x.name.c_str(), d.name.c_str()) == 0;
    });
    if (!listed) list.push_back(d);
  };
  const std::string own = DataFolder() + "vertical/";
  VerticalDictionary found;
  for (const std::string& file : FilesEndingIn(own, ".dic"))
    if (Named(own, file, found)) add(found);
  for (const std::string& folder : {DataFolder() + "hunspell/", std::string("/usr/share/hunspell/")}) {
    for (const std::string& file : FilesEndingIn(folder, ".dic")) {
      std::error_code ignored;
      if (std::filesystem::is_regular_file(folder + file.substr(0, file.size() - 4) + ".aff", ignored)) continue;
      if (Named(folder, file, found)) add(found);
    }
  }
  return list;
}

thread_local size_t t_verticalPosition = 0;
thread_local size_t t_extensionPosition = 0;

RECERR Deliver(size_t position, int* language, char* name) {
  if (!language || !name) return API_PARAMETER_ERR;
  const std::vector<VerticalDictionary> list = Installed();
  if (position >= list.size()) return SPL_NOMORE_WARN;
  *language = list[position].language;
  std::memset(name, 0, kVerticalNameSize);
  std::memcpy(name, list[position].name.c_str(), list[position].name.size());
  return REC_OK;
}

RECERR DeliverExtension(size_t position, void* record, int* id) {
  if (!record || !id) return API_PARAMETER_ERR;
  const std::vector<VerticalDictionary> list = Installed();
  if (position >= list.size()) return SPL_NOMORE_WARN;
  auto* bytes = static_cast<char*>(record);
  std::memset(bytes, 0, 96);
  std::memcpy(bytes, &list[position].language, sizeof(int));
  std::memcpy(bytes + 12, list[position].name.c_str(), list[position].name.size());
  *id = static_cast<int>(position) + 1;
  return REC_OK;
}

// The words of a list: one a line; a spelling dictionary's first line (its count) and the
// flags after '/' are left out. Read once for each version of the file.
std::shared_ptr<const std::set<std::string>> WordsOf(const std::string& file) {
  static std::mutex lock;
  static std::map<std::string, std::pair<std::filesystem::file_time_type, std::shared_ptr<const std::set<std::string>>>>
      cache;
  std::error_code error;
  const auto written = std::filesystem::last_write_time(file, error);
  std::lock_guard guard(lock);
  auto& entry = cache[file];
  if (entry.second && entry.first == written) return entry.second;
  auto words = std::make_shared<std::set<std::string>>();
  std::ifstream in(file, std::ios::binary);
  std::string line;
  for (bool first = true; std::getline(in, line); first = false) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first && !line.empty() && line.find_first_not_of("0123456789") == std::string::npos) continue;
    line = line.substr(0, line.find('/'));
    if (!line.empty()) words->insert(line);
  }
  entry = {written, words};
  return words;
}

}  // namespace

// The enabled names of a collection, for the checker.
RECERR EnabledVerticalDictionaries(int sid, std::vector<std::string>& names) {
  std::string text;
  RECERR rc = GetSessionText(sid, kVerticalSetting, text);
  if (rc == REC_OK) names = SplitList(text, '|');
  return rc;
}

bool VerticalDictionariesAccept(int sid, int language, std::u16string_view word) {
  std::vector<std::string> enabled;
  if (EnabledVerticalDictionaries(sid, enabled) != REC_OK || enabled.empty()) return false;
  const std::string text = tav::ToUtf8(word);
  for (const VerticalDictionary& dictionary : Installed()) {
    if (dictionary.language != language ||
        std::none_of(enabled.begin(), enabled.end(),
                     [&](const std::string& name) { return ::strcasecmp(name.c_str(), dictionary.name.c_str()) == 0; }))
      continue;
    if (WordsOf(dictionary.file)->count(text)) return true;
  }
  return false;
}

}  // namespace quenbase

RECERR kRecGetFirstVerticalDict(int* language, char name[]) {
  quenbase::t_verticalPosition = 0;
  RECERR rc = quenbase::Deliver(0, language, name);
  if (rc == quenbase::REC_OK) quenbase::t_verticalPosition = 1;
  return rc;
}

RECERR kRecGetNextVerticalDict(int* language, char name[]) {
  RECERR rc = quenbase::Deliver(quenbase::t_verticalPosition, language, name);
  if (rc == quenbase::REC_OK) ++quenbase::t_verticalPosition;
  return rc;
}

RECERR kRecGetVerticalDictionaries(int sid, char (*names)[64], int capacity, int* number) {
  using namespace quenbase;
  if (!number || capacity < 0 || (capacity > 0 && !names)) return API_PARAMETER_ERR;
  std::vector<std::string> enabled;
  RECERR rc = EnabledVerticalDictionaries(sid, enabled);
  if (rc != REC_OK) return rc;
  *number = static_cast<int>(enabled.size());
  for (int i = 0; i < capacity && i < *number; ++i) {
    std::memset(names[i], 0, kVerticalNameSize);
    enabled[i].copy(names[i], kVerticalNameSize - 1);
  }
  return REC_OK;
}

RECERR kRecSetVerticalDictionaries(int sid, const char (*names)[64], int number) {
  using namespace quenbase;
  if (number < 0 || (number > 0 && !names)) return API_PARAMETER_ERR;
  std::vector<std::string> enabled;
  for (int i = 0; i < number; ++i) {
    const std::string name(names[i], strnlen(names[i], kVerticalNameSize));
    if (name.empty() || name.find('|') != std::string::npos) return API_PARAMETER_ERR;
    enabled.push_back(name);
  }
  return SetSessionText(sid, kVerticalSetting, JoinList(enabled, '|'));
}

RECERR ChkGetFirstLangExtDict(void* record, int* id, uint64_t* count) {
  using namespace quenbase;
  if (!count) return API_PARAMETER_ERR;
  *count = Installed().size();
  t_extensionPosition = 0;
  RECERR rc = DeliverExtension(0, record, id);
  if (rc == REC_OK) t_extensionPosition = 1;
  return rc;
}

RECERR ChkGetNextLangExtDict(void* record, int* id) {
  using namespace quenbase;
  RECERR rc = DeliverExtension(t_extensionPosition, record, id);
  if (rc == REC_OK) ++t_extensionPosition;
  return rc;
}
