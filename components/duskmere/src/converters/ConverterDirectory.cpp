/*
 * Answers which converters exist and makes or removes copies of them, keeping no list of its own:
 * each question is put to the catalogue and the setting store. A name or a store node is turned
 * into a ConverterIdentity, and that identity is wrapped in a ConverterNode for the caller. A copy
 * is a subtree of cloned settings plus two hidden texts, Parent and Original, and it counts as a
 * copy only while Original names a catalogue converter. Clone and Remove change the store under
 * one lock, while the lookups take none, so both may call them with the lock held.
 */
#include "ConverterDirectory.h"

#include <mutex>
#include <strings.h>

#include "ConverterCatalogue.h"

namespace duskmere::converters {
namespace {

// The mutex is built on first use, so it is ready even for a call made during static
// initialisation. It is not recursive: nothing called under it may call Clone or Remove.
std::mutex& CopiesLock() {
  static std::mutex lock;
  return lock;
}

// The length is compared first because a string_view need not end in a null, and strncasecmp must
// not read past the text.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The closing dot is part of the prefix, so "Converters.Userland" does not pass for a copy. Code
// that cuts names by this prefix's size counts on the dot being included.
std::string CopyPrefix() { return std::string(ConverterCatalogue::kCopies) + "."; }

// The own name of a copy: a name given whole ("Converters.User.X") loses its prefix. Empty
// when the store cannot hold it as one component.
std::string CopyName(std::u16string_view given) {
  // "Converters.User.Mine" and "Mine" both give "Mine". The prefix is erased before the characters
  // are checked, since its own dots would otherwise have the name refused.
  std::string name = tav::ToUtf8(given);
  if (StartsWith(name, CopyPrefix())) name.erase(0, CopyPrefix().size());
  if (name.empty()) return {};
  // A dot would put the copy one level deeper in the store, where Identify takes it for a setting
  // inside a copy. The bytes are read as unsigned so that those of non-ASCII UTF-8 text, 0x80 and
  // up, are not taken for negative numbers below 0x20.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '.' || c == '=' || c == ';' || c == '#' || c == '"') return {};
  return name;
}

// Makes a setting like source below the copy's node, its default the source's value in the
// engine's collection (0).
HRESULT CopySetting(HSETTING source, const std::string& name) {
  int type = 0;
  HRESULT hr = ConverterSettings::Result(kRecSettingGetType(source, &type));
  if (FAILED(hr)) return hr;
  // The new setting is marked as cloned and takes over just these three flags from the source, so
  // a hidden or encrypted setting stays so in the copy.
  int flags = quenbase::STSFLG_CLONEDBIT;
  for (int flag : {quenbase::STSFLG_HIDDEN, quenbase::STSFLG_ENCRYPT, quenbase::STSFLG_DONTSAVE})
    if (ConverterSettings::HasFlag(source, flag)) flags |= flag;
  HSETTING made = 0;
  switch (type) {
    case quenbase::STS_ENUM:
    case quenbase::STS_INT:
    case quenbase::STS_BOOL: {
      int value = 0;
      hr = ConverterSettings::Result(kRecSettingGetInt(0, source, &value));
      std::vector<ConverterSettings::EnumEntry> entries;
      if (SUCCEEDED(hr) && type == quenbase::STS_ENUM) hr = ConverterSettings::EnumEntries(source, entries);
      if (FAILED(hr)) return hr;
      // The table holds pointers into the strings of entries, so it is filled only once entries is
      // complete, and entries must live until the create call returns. For an int or bool it holds
      // the closing null entry alone.
      std::vector<STSENUM> table;
      for (const auto& entry : entries) table.push_back({entry.name.c_str(), entry.value});
      table.push_back({nullptr, 0});
      return ConverterSettings::Result(kRecSettingCreateInt(&made, type, 0, name.c_str(), flags, value, table.data()));
    }
    case quenbase::STS_DOUBLE: {
      double value = 0;
      hr = ConverterSettings::Result(kRecSettingGetDouble(0, source, &value));
      return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingCreateDouble(&made, 0, name.c_str(), flags, value));
    }
    case quenbase::STS_STRING: {
      LPCSTR value = nullptr;
      hr = ConverterSettings::Result(kRecSettingGetString(0, source, &value));
      // The text is taken into a string of its own before the next engine call. A null pointer
      // reads as empty text, and after a failed read the text goes unused.
      const std::string text = value ? value : "";
      return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingCreateString(&made, 0, name.c_str(), flags, text.c_str()));
    }
    case quenbase::STS_USTRING: {
      LPCWSTR value = nullptr;
      hr = ConverterSettings::Result(kRecSettingGetUString(0, source, &value));
      const std::u16string text = value ? value : u"";
      return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingCreateUString(&made, 0, name.c_str(), flags, text.c_str()));
    }
    default:
      return E_NOTIMPL;  // no converter has array settings
  }
}

// The value is stored as the setting's default, which is what DefaultText reads back, so no
// session's values can change it. The hidden flag keeps the setting out of
// ConverterSettings::Properties.
HRESULT MakeText(const std::string& name, const std::string& value) {
  HSETTING made = 0;
  return ConverterSettings::Result(kRecSettingCreateString(
      &made, 0, name.c_str(), quenbase::STSFLG_HIDDEN | quenbase::STSFLG_CLONEDBIT, value.c_str()));
}

}  // namespace

// Precondition: the node lies below the copies folder, since the display name is cut from its full
// name by the prefix's length. A node whose Original is missing or names no catalogue converter
// gives nothing, so stray nodes are not listed.
std::optional<ConverterIdentity> ConverterDirectory::CopyAt(HSETTING node) {
  const std::string name = ConverterSettings::FullName(node);
  const std::string original = ConverterSettings::DefaultText(name + "." + std::string(kOriginal));
  const CatalogueEntry* entry = ConverterCatalogue::Find(original);
  if (name.empty() || !entry) return std::nullopt;
  ConverterIdentity identity;
  identity.name = name;
  identity.displayName = tav::ToUtf16(std::string_view(name).substr(CopyPrefix().size()));
  identity.parent = ConverterSettings::DefaultText(name + "." + std::string(kParent));
  // The parent must not stay empty, because an empty parent is what marks an original: the copy
  // could then not be removed.
  if (identity.parent.empty()) identity.parent = entry->name;
  identity.writer = entry->name;
  return identity;
}

// Walks the folder's direct children, handing each one back to the engine to get the next, with 0
// to start. A missing folder gives an empty list, and a failing step ends the walk with the copies
// found so far.
std::vector<ConverterIdentity> ConverterDirectory::Copies() {
  std::vector<ConverterIdentity> copies;
  HSETTING folder = 0;
  if (FAILED(ConverterSettings::Find(std::string(ConverterCatalogue::kCopies), &folder))) return copies;
  for (HSETTING child = 0;;) {
    HSETTING next = 0;
    if (kRecSettingGetNextChild(folder, child, &next) < 0 || !next) break;
    if (auto copy = CopyAt(next)) copies.push_back(std::move(*copy));
    child = next;
  }
  return copies;
}

// The catalogue is asked first. A catalogue converter counts only if the store has its node too,
// and its identity gets an empty parent, which makes it an original.
std::optional<ConverterIdentity> ConverterDirectory::Identify(std::string_view name) {
  if (const CatalogueEntry* entry = ConverterCatalogue::Find(name)) {
    HSETTING node = 0;
    if (FAILED(ConverterSettings::Find(entry->name, &node))) return std::nullopt;
    return ConverterIdentity{entry->name, entry->displayName, {}, entry->name};
  }
  if (!StartsWith(name, CopyPrefix())) return std::nullopt;
  HSETTING node = 0;
  if (FAILED(ConverterSettings::Find(std::string(name), &node))) return std::nullopt;
  // The prefix "Converters.User." has 16 characters, so the last dot of "Converters.User.X" is at
  // 15 and passes. In "Converters.User.X.PageRange" it is at 17, and the name is refused.
  const std::string full = ConverterSettings::FullName(node);
  if (full.rfind('.') != CopyPrefix().size() - 1) return std::nullopt;  // a setting inside a copy
  return CopyAt(node);
}

HRESULT ConverterDirectory::Find(std::string_view name, DM::IP<DM::IDMConverter>* converter) {
  if (!converter) return E_POINTER;
  converter->clear();
  auto identity = Identify(name);
  if (!identity) return DISP_E_BADINDEX;
  *converter = MakeObject<ConverterNode>(std::move(*identity));
  return *converter ? S_OK : E_OUTOFMEMORY;
}

// Identities are collected before nodes are made, which fixes the order: catalogue order first,
// then the store's order of copies. Catalogue entries without a store node are left out. When
// memory runs out, the list keeps the nodes made up to then.
HRESULT ConverterDirectory::List(std::vector<DM::IP<IUnknown>>& converters) {
  converters.clear();
  std::vector<ConverterIdentity> all;
  for (size_t i = 0; i < ConverterCatalogue::Count(); ++i)
    if (auto identity = Identify(ConverterCatalogue::At(i).name)) all.push_back(std::move(*identity));
  for (auto& copy : Copies()) all.push_back(std::move(copy));
  for (auto& identity : all) {
    DM::IP<DM::IDMConverter> node = MakeObject<ConverterNode>(std::move(identity));
    if (!node) return E_OUTOFMEMORY;
    converters.emplace_back(node.get());
  }
  return S_OK;
}

// Clones every setting below the source, hidden ones included, then writes the two marks. It stops
// at the first failure and leaves what it has made for Clone to delete.
HRESULT ConverterDirectory::MakeCopySettings(const ConverterIdentity& source, const std::string& name) {
  HSETTING from = 0;
  HRESULT hr = ConverterSettings::Find(source.name, &from);
  std::vector<HSETTING> settings;
  if (SUCCEEDED(hr)) hr = ConverterSettings::Settings(from, settings);
  if (FAILED(hr)) return hr;
  // For the source "Converters.Text.TXT" base is 19, so substr(20) turns
  // "Converters.Text.TXT.PageBreaks" into "PageBreaks", which is then put below the new name.
  const size_t base = ConverterSettings::FullName(from).size();
  for (HSETTING setting : settings) {
    const std::string relative = ConverterSettings::FullName(setting).substr(base + 1);
    // When the source is itself a copy, it has marks of its own. They are skipped because the new
    // copy gets different ones below: its parent is the source, not the source's parent.
    if (_stricmp(relative.c_str(), kParent.data()) == 0 || _stricmp(relative.c_str(), kOriginal.data()) == 0) continue;
    hr = CopySetting(setting, name + "." + relative);
    if (FAILED(hr)) return hr;
  }
  // Parent is the direct source and Original the catalogue converter at the root, so a copy of a
  // copy still finds its writer without following the chain. Original comes last, and until it is
  // there CopyAt does not recognise the node.
  hr = MakeText(name + "." + std::string(kParent), source.name);
  return FAILED(hr) ? hr : MakeText(name + "." + std::string(kOriginal), source.writer);
}

HRESULT ConverterDirectory::Clone(const ConverterIdentity& source, std::u16string_view given,
                                  DM::IP<DM::IDMConverter>* copy) {
  if (!copy) return E_POINTER;
  copy->clear();
  const std::string own = CopyName(given);
  if (own.empty()) return E_INVALIDARG;
  const std::string name = CopyPrefix() + own;
  // The lock covers the check for the name and the making of the settings. Without it two callers
  // could both find the name free and mix their settings in one subtree.
  std::lock_guard guard(CopiesLock());
  HSETTING node = 0;
  if (SUCCEEDED(ConverterSettings::Find(name, &node))) return DM::DM_E_CONVERTEREXISTS;
  HRESULT hr = MakeCopySettings(source, name);
  if (FAILED(hr)) {
    if (SUCCEEDED(ConverterSettings::Find(name, &node))) kRecSettingDeleteSubtree(node);  // no half copy stays
    return hr;
  }
  return Find(name, copy);
}

// Deletes the copy's whole subtree. Copies made from it stay usable, since they write through
// their Original, but their GetParent then answers DISP_E_BADINDEX.
HRESULT ConverterDirectory::Remove(std::string_view name) {
  std::lock_guard guard(CopiesLock());
  const auto identity = Identify(name);
  if (!identity) return DISP_E_BADINDEX;
  if (identity->original()) return E_ACCESSDENIED;
  HSETTING node = 0;
  HRESULT hr = ConverterSettings::Find(identity->name, &node);
  return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingDeleteSubtree(node));
}

}  // namespace duskmere::converters
