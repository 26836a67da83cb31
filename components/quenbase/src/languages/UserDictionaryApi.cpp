// The engine functions over the user dictionaries of the settings collections.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "Quenbase.h"
#include "SessionValues.h"
#include "UserDictionaries.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

using Session = UserDictionaries::Session;

UserDictionaries& Store() { return UserDictionaries::Instance(); }

RECERR CopyNarrow(const std::string& text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return API_PARAMETER_ERR;
  // Clearing the whole buffer supplies the terminator and leaves an empty string when the text
  // does not fit. A four-byte name needs a size of 5.
  std::memset(buffer, 0, static_cast<size_t>(size));
  if (text.size() + 1 > static_cast<size_t>(size)) return API_BUFFERSIZE_ERR;
  std::memcpy(buffer, text.data(), text.size());
  return REC_OK;
}

std::string Utf8(LPCWSTR text) { return text ? tav::ToUtf8(text) : std::string(); }

// A change of the open dictionary: its result, and the unsaved mark when it succeeded.
template <class Change>
RECERR Edit(int sid, Change&& change) {
  return Store().WithOpen(sid, [&](Session& session, UserDictionary& dictionary) {
    RECERR rc = change(dictionary);
    // This is the one place that sets the mark; opening, closing and some saves clear it.
    if (rc >= 0) session.dirty = true;
    return rc;
  });
}

// The section at index of the open dictionary.
template <class Read>
RECERR ReadSection(int sid, int index, Read&& read) {
  // The section handed to read is a reference into the open dictionary, good only while the
  // store's lock is held, so read must copy out what it needs.
  return Store().WithOpen(sid, [&](Session&, UserDictionary& dictionary) -> RECERR {
    if (index < 0 || static_cast<size_t>(index) >= dictionary.Sections().size()) return API_PARAMETER_ERR;
    return read(dictionary.Sections()[static_cast<size_t>(index)]);
  });
}

// Walks the sections with a position kept in the session, so all callers on one collection share a
// single walk. After the last name the buffer is cleared and SPL_NOMORE_WARN returned.
RECERR DeliverSection(int sid, bool first, LPSTR name, int size) {
  if (!name || size <= 0) return API_PARAMETER_ERR;
  return Store().WithOpen(sid, [&](Session& session, UserDictionary& dictionary) -> RECERR {
    if (first) session.sectionWalk = 0;
    if (session.sectionWalk >= dictionary.Sections().size()) {
      std::memset(name, 0, static_cast<size_t>(size));
      return SPL_NOMORE_WARN;
    }
    RECERR rc = CopyNarrow(dictionary.Sections()[session.sectionWalk].name, name, size);
    // Advances only after a successful copy, so a call that failed for a short buffer can be
    // repeated with a larger one and gets the same name.
    if (rc == REC_OK) ++session.sectionWalk;
    return rc;
  });
}

}  // namespace
}  // namespace quenbase

using namespace quenbase;

RECERR kRecSetUserDictionaryW(int sid, LPCWSTR path, LPCWSTR section) {
  RECERR rc = SetSessionUText(sid, kUserDictionarySetting, path ? path : u"");
  // Reached only when the path was stored. If this second step fails, the new path stays in place
  // with the previous section.
  return rc == REC_OK ? SetSessionUText(sid, kUserDictionarySectionSetting, section ? section : u"") : rc;
}

RECERR kRecGetUserDictionaryW(int sid, LPWSTR path, int pathSize, LPWSTR section, int sectionSize) {
  std::u16string selected, part;
  RECERR rc = GetSessionUText(sid, kUserDictionarySetting, selected);
  if (rc == REC_OK) rc = GetSessionUText(sid, kUserDictionarySectionSetting, part);
  if (rc != REC_OK) return rc;
  rc = CopyWide(selected, path, pathSize);
  // Tried even when the path's copy failed, so one short buffer does not keep the other from being
  // filled; the path's error is reported first.
  const RECERR second = CopyWide(part, section, sectionSize);
  return rc != REC_OK ? rc : second;
}

RECERR kRecCheckSectionWordsW(int sid, LPCWSTR section, int flags, const LPCWSTR* words, int count, int* accepted) {
  if (count < 0 || (count > 0 && (!words || !accepted))) return API_PARAMETER_ERR;
  // PageWords answers only yes or no, so without this check an unknown collection would look like
  // one that refuses every word.
  RECERR rc = Store().With(sid, [](Session&) { return REC_OK; });  // an existing collection
  if (rc != REC_OK) return rc;
  // One object serves the whole call, so the selected file is read at most once however many words
  // are given. Bit 0 of flags sets letter case aside.
  UserDictionaries::PageWords dictionary(sid, tav::ToUtf8(section ? section : u""), (flags & 1) != 0);
  // A null word is answered 0 and does not stop the rest.
  for (int i = 0; i < count; ++i) accepted[i] = words[i] && dictionary.Accepts(words[i]) ? 1 : 0;
  return REC_OK;
}

RECERR kRecOpenMaintenanceUD(int sid) {
  std::u16string path;
  RECERR selected = GetSessionUText(sid, kUserDictionarySetting, path);
  if (selected != REC_OK) return selected;
  return Store().With(sid, [&](Session& session) -> RECERR {
    // An open dictionary is never replaced, since its unsaved changes would be lost; it has to be
    // closed first.
    if (session.open) return SPL_OPEN_ERR;
    auto dictionary = std::make_unique<UserDictionary>();
    // With no file selected, maintenance starts from an empty dictionary. A file that fails to
    // load leaves none open.
    if (!path.empty()) {
      RECERR rc = dictionary->Load(tav::ToUtf8(path));
      if (rc != REC_OK) return rc;
    }
    session.open = std::move(dictionary);
    session.dirty = false;
    session.sectionWalk = 0;
    return REC_OK;
  });
}

RECERR kRecCloseMaintenanceUD(int sid) {
  return Store().WithOpen(sid, [&](Session& session, UserDictionary&) {
    // Nothing is written here, so changes not saved before are dropped. Word checks go back to the
    // selected file afterwards.
    session.open.reset();
    session.dirty = false;
    return REC_OK;
  });
}

RECERR kRecGetUDState(int sid, int* state) {
  if (!state) return API_PARAMETER_ERR;
  return Store().WithOpen(sid, [&](Session& session, UserDictionary&) {
    *state = session.dirty ? 1 : 0;
    return REC_OK;
  });
}

RECERR kRecSaveUDW(int sid, LPCWSTR path, int style) {
  if (!path || !*path) return API_PARAMETER_ERR;
  return Store().WithOpen(sid, [&](Session& session, UserDictionary& dictionary) {
    RECERR rc = dictionary.Save(tav::ToUtf8(path), style);
    // Saving in one of the two list styles leaves the mark set, so such a copy does not count as
    // saving the dictionary.
    if (rc == REC_OK && (style == UserDictionary::kInternal || style == UserDictionary::kOriginal))
      session.dirty = false;
    return rc;
  });
}

RECERR kRecAddListUDW(int sid, LPCWSTR path, LPCSTR section) {
  if (!path || !*path || !section) return API_PARAMETER_ERR;
  // The pointer value -1, not a string, asks to keep the file's own sections. It must be compared
  // before anything reads through it. Null is refused above, so AddList gets null only for this
  // case.
  const bool keepSections = section == reinterpret_cast<LPCSTR>(-1);
  return Edit(sid, [&](UserDictionary& dictionary) {
    return dictionary.AddList(tav::ToUtf8(path), keepSections ? nullptr : section);
  });
}

RECERR kRecGetSectionCount(int sid, int* count) {
  if (!count) return API_PARAMETER_ERR;
  return Store().WithOpen(sid, [&](Session&, UserDictionary& dictionary) {
    *count = static_cast<int>(dictionary.Sections().size());
    return REC_OK;
  });
}

RECERR kRecGetSectionA(int sid, int index, LPSTR name, int size) {
  if (!name || size <= 0) return API_PARAMETER_ERR;
  return ReadSection(sid, index, [&](const UserDictionary::Section& section) {
    return CopyNarrow(section.name, name, size);
  });
}

RECERR kRecGetSectionIndexA(int sid, LPCSTR name, int* index) {
  if (!name || !index) return API_PARAMETER_ERR;
  // On an unknown name the caller gets both -1 in index and the error.
  return Store().WithOpen(sid, [&](Session&, UserDictionary& dictionary) {
    *index = dictionary.FindSection(name);
    return *index < 0 ? SPL_NOTFOUND_ERR : REC_OK;
  });
}

RECERR kRecCreateEmptySectionA(int sid, LPCSTR name) {
  if (!name) return API_PARAMETER_ERR;
  // Creating a section that already exists succeeds and leaves its items alone.
  return Edit(sid, [&](UserDictionary& dictionary) { return dictionary.CreateSection(name); });
}

RECERR kRecDeleteSectionUDA(int sid, LPCSTR name) {
  if (!name) return API_PARAMETER_ERR;
  return Edit(sid, [&](UserDictionary& dictionary) { return dictionary.DeleteSection(name); });
}

RECERR kRecGetFirstSectionUDA(int sid, LPSTR name, int size) { return DeliverSection(sid, true, name, size); }
RECERR kRecGetNextSectionUDA(int sid, LPSTR name, int size) { return DeliverSection(sid, false, name, size); }

RECERR kRecGetItemCount(int sid, int section, int* count) {
  if (!count) return API_PARAMETER_ERR;
  return ReadSection(sid, section, [&](const UserDictionary::Section& found) {
    *count = static_cast<int>(found.items.size());
    return REC_OK;
  });
}

RECERR kRecGetSectItem(int sid, int section, int item, LPWSTR text, int size, int* attribute) {
  if (!text || size < 2 || !attribute) return API_PARAMETER_ERR;
  return ReadSection(sid, section, [&](const UserDictionary::Section& found) -> RECERR {
    // size is halved to give 16-bit units: 128 gives 64, enough for the longest item of 63 and its
    // terminator. The check above ensures at least one unit.
    const int units = size / 2;
    std::memset(text, 0, static_cast<size_t>(units) * sizeof(WCHAR));
    // An index past the end is a warning with the text cleared and attribute untouched, so a
    // caller can count up from 0 until it appears.
    if (item < 0 || static_cast<size_t>(item) >= found.items.size()) return SPL_NOMORE_WARN;
    const UserDictionary::Item& entry = found.items[static_cast<size_t>(item)];
    *attribute = entry.attribute;
    return CopyWide(entry.text, text, units);
  });
}

RECERR kRecGetLastInsertPos(int sid, int section, int* position) {
  if (!position) return API_PARAMETER_ERR;
  // Gives -1 if nothing was added to the section since it was loaded or created, or if the item
  // last added has been deleted.
  return ReadSection(sid, section, [&](const UserDictionary::Section& found) {
    *position = found.lastInsert;
    return REC_OK;
  });
}

RECERR kRecAddItemUDA(int sid, LPCSTR section, LPCWSTR text, int attribute) {
  if (!section || !text) return API_PARAMETER_ERR;
  return Edit(sid, [&](UserDictionary& dictionary) { return dictionary.AddItem(section, text, attribute); });
}

RECERR kRecDeleteItemUDA(int sid, LPCSTR section, LPCWSTR text, int attribute) {
  if (!section || !text) return API_PARAMETER_ERR;
  // The attribute must match as well as the text: deleting "cat" as a pattern leaves the literal
  // "cat".
  return Edit(sid, [&](UserDictionary& dictionary) { return dictionary.DeleteItem(section, text, attribute); });
}

RECERR kRecGetTmpFileNameW(int, LPCWSTR prefix, int, LPWSTR name, int size) {
  if (!name || size <= 0) return API_PARAMETER_ERR;
  // Set early so that the failures before the final copy leave an empty name.
  name[0] = u'\0';
  WCHAR folder[4096] = {};
  RECERR rc = kRecGetTmpPathW(folder, 4096);
  if (rc != REC_OK) return rc;
  // One generator per thread, so concurrent calls need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string base = tav::ToUtf8(folder) + Utf8(prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Sixteen hexadecimal digits and the terminator.
    char unique[17];
    std::snprintf(unique, sizeof unique, "%016llx", static_cast<unsigned long long>(random()));
    const std::string path = base + unique;
    // O_EXCL makes the check and the creation one step, so two callers cannot both get the same
    // name. Only an existing file leads to another try; other errors end the search.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return API_PARAMETER_ERR;
    }
    ::close(fd);
    // On success the empty file stays on disk to hold the name, and removing it is up to the
    // caller. If the path cannot be delivered, it is deleted, since nobody would know of it.
    rc = CopyWide(tav::ToUtf16(path), name, size);
    if (rc != REC_OK) ::unlink(path.c_str());
    return rc;
  }
  return API_PARAMETER_ERR;
}
