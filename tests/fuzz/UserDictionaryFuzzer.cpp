// The user-dictionary reader: any bytes as a dictionary file of any style. A file that reads
// is written in each style and read back: the internal style keeps every section and item
// as read, the list styles read back as dictionaries too.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "UserDictionary.h"

namespace {

bool Same(const quenbase::UserDictionary& a, const quenbase::UserDictionary& b) {
  const auto& x = a.Sections();
  const auto& y = b.Sections();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].name != y[i].name || x[i].items.size() != y[i].items.size()) return false;
    for (size_t j = 0; j < x[i].items.size(); ++j)
      if (x[i].items[j].text != y[i].items[j].text || x[i].items[j].attribute != y[i].items[j].attribute) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tav_fuzz::RemoveFolderAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quenbase::UserDictionary;
  const std::string path = tav_fuzz::WriteInput("fuzz.ud", data, size);
  UserDictionary read;
  if (read.Load(path) != quenbase::REC_OK) return 0;
  const std::string copy = tav_fuzz::Folder() + "/copy.ud";
  if (read.Save(copy, UserDictionary::kInternal) != quenbase::REC_OK) abort();
  UserDictionary again;
  if (again.Load(copy) != quenbase::REC_OK || !Same(read, again)) abort();
  for (int style : {UserDictionary::kText, UserDictionary::kUnicodeText}) {
    if (read.Save(copy, style) != quenbase::REC_OK) abort();
    UserDictionary list;
    if (list.Load(copy) != quenbase::REC_OK) abort();
  }
  return 0;
}
