/*
 * Keeps the marks as one raw array of SearchMark in a single client data item, so the struct's
 * layout is the stored format. Change loads the list, edits one mark and saves the whole list
 * again.
 */
#include "SearchMarks.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace duskmere {
namespace {
constexpr const char16_t* kKey = u"TAVRMK";
constexpr const char16_t* kName = u"MARKS";
}  // namespace

std::vector<SearchMark> SearchMarks::Load(ClientDataStore& store) {
  std::vector<SearchMark> marks;
  std::lock_guard guard(store.Lock());
  ClientItemPtr item = store.Find(kKey, kName);
  if (!item) return marks;
  // An incomplete record at the end is dropped: 40 bytes give two marks of 16.
  marks.resize(item->bytes.size() / sizeof(SearchMark));
  if (!marks.empty()) std::memcpy(marks.data(), item->bytes.data(), marks.size() * sizeof(SearchMark));
  return marks;
}

void SearchMarks::Save(ClientDataStore& store, const std::vector<SearchMark>& marks) {
  std::lock_guard guard(store.Lock());
  if (marks.empty()) {
    store.Remove(kKey, kName);
    return;
  }
  ClientItemPtr item = store.Add(kKey, kName);
  item->bytes.resize(marks.size() * sizeof(SearchMark));
  std::memcpy(item->bytes.data(), marks.data(), item->bytes.size());
}

void SearchMarks::Change(ClientDataStore& store, const SearchMark& range, LONG action, bool set) {
  std::vector<SearchMark> marks = Load(store);
  auto it = std::find_if(marks.begin(), marks.end(), [&](const SearchMark& m) {
    return m.page == range.page && m.first == range.first && m.last == range.last;
  });
  // A missing mark starts without actions, so clearing a bit on it adds an entry that is erased
  // again below.
  if (it == marks.end()) it = marks.insert(marks.end(), SearchMark{range.page, range.first, range.last, 0});
  it->actions = set ? it->actions | action : it->actions & ~action;
  // A mark lives only while it has an action: clearing 1 from 3 leaves 2, then clearing 2 removes
  // it.
  if (!it->actions) marks.erase(it);
  Save(store, marks);
}

}  // namespace duskmere
