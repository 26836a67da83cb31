// The document's custom data: byte arrays and strings in two data maps, every other kind as
// items of the hub document's client data under numbered item names that the document's
// name maps give the client's names. The maps, the document's engine settings and its
// selections go into the hub document when it is saved and come back when one is loaded.
// Client names are matched without regard to case.
#include <cstdio>
#include <cstring>

#include "CustomDataHandler.h"
#include "Document.h"
#include "Quenbase.h"
#include "core/TempFile.h"
#include "core/ByteArray.h"
#include "core/CorvaneObject.h"
#include "core/FuncTrace.h"

namespace {

using DM::IP;

constexpr LONG kBinaryData = CD_BINDATA, kStringData = CD_STRDATA;
constexpr LONG kLastKind = CD_WORKFLOW;
// Subtrees that SaveEngineSettings writes after the whole collection; a missing one is passed over
// there without failing the save.
constexpr const char* kEngineNodes[] = {"Formatter.pf", "Formatter.df"};
constexpr const char* kDocumentNode = "Tavrelix.Document";

// The items of the eight maps, in the order they are read and written.
struct MapItem {
  LONG kind;
  const OLECHAR* item;
};
// Creating, loading and saving the maps all loop over this table. A kind added here also needs its
// case in NameMap or DataMap, because those loops dereference the map address without testing it.
// The item text is the stored name of the map, so changing one would leave what older documents
// hold under it unread.
constexpr MapItem kMapItems[] = {{CD_USERDICT, u"USERDI"},   {CD_TRAINING, u"TRAIND"},   {CD_TEMPLATE, u"ZONETE"},
                                 {CD_FORMTEMPLATE, u"FORMTE"}, {CD_PPTEMPLATE, u"PPRCTE"}, {CD_STRDATA, u"STRING"},
                                 {CD_BINDATA, u"BINARY"},     {CD_WORKFLOW, u"WORKFL"}};
constexpr const OLECHAR* kEngineItem = u"ENGINE";
// The document changes a load announces (7, the interface language, is not one).
constexpr LONG kLoadChanges[] = {0, 1, 2, 3, 4, 5, 6, 8};

// Must agree with DataMap: callers that get true here go on to dereference its result.
bool IsDataKind(LONG type) { return type == kBinaryData || type == kStringData; }

// Null for a kind outside the table. WriteDataMap passes the result straight on, so it is meant
// for the kinds listed above.
const OLECHAR* MapItemOf(LONG kind) {
  for (const MapItem& entry : kMapItems)
    if (entry.kind == kind) return entry.item;
  return nullptr;
}

// Pads with zeros but does not cut: key 12 gives "000012". KeyOfItemName turns the name back into
// its key for 0 to 999999; a larger key would give seven digits, which it refuses.
std::u16string ItemName(LONG key) {
  char text[16] = {};
  std::snprintf(text, sizeof text, "%06d", static_cast<int>(key));
  return tav::ToUtf16(text);
}

// The number an item name of six digits stands for; false for any other name.
bool KeyOfItemName(const std::u16string& name, LONG& key) {
  // The limit of six digits also keeps the sum below within a LONG, at 999999 at most.
  if (name.empty() || name.size() > 6) return false;
  key = 0;
  for (char16_t c : name) {
    if (c < u'0' || c > u'9') return false;
    // For "000012" the value stays 0 over the four zeros, then becomes 1 and 1 * 10 + 2 = 12.
    key = key * 10 + (c - u'0');
  }
  return true;
}

// Null stands both for a missing value and for one that does not read as a string. The pointer
// comes from the value without a copy here, so callers use it while they still hold the value, or
// copy it with SysAllocString before they return it.
const OLECHAR* TextOf(const IP<DM::ICVVar>& value) {
  const OLECHAR* text = nullptr;
  if (!value || FAILED(value->GetAsString(&text))) return nullptr;
  return text;
}

// The entry of a data map whose name equals name in any letter case; false when none.
bool FindEntry(const IP<DM::ICVC_Map>& map, const OLECHAR* name, IP<DM::ICVIter>& at) {
  // On success the iterator is left standing on the match, so the caller can read the stored name
  // or value from it without a second search.
  if (!map || FAILED(map->GetIterator(&at)) || !at) return false;
  for (; at->IsEnd() == S_OK; at->Next()) {
    IP<DM::ICVVar> key;
    // An entry whose name does not read as text is passed over and does not end the search.
    const OLECHAR* text = SUCCEEDED(at->GetName(&key)) ? TextOf(key) : nullptr;
    if (text && _wcsicmp(text, name) == 0) return true;
  }
  return false;
}

// A string as its file form: FF FE and the UTF-16 little-endian units up to the first null.
HRESULT StringBytes(const OLECHAR* text, ByteHolder& bytes) {
  // A null text counts as no units, which gives just the two bytes of the mark.
  size_t units = 0;
  while (text && text[units]) ++units;
  // The bound keeps 2 + 2 * units within 32 bits: the largest count let through, 2147483646, needs
  // 4294967294 bytes.
  if (units > (UINT32_MAX - 2) / 2 || !bytes.Reset(static_cast<uint32_t>(2 + 2 * units))) return E_OUTOFMEMORY;
  BYTE* out = bytes.Data();
  *out++ = 0xFF;
  *out++ = 0xFE;
  // Splitting each unit by mask and shift fixes the byte order whatever the machine's own is. "A"
  // followed by U+00E9 comes out as FF FE 41 00 E9 00.
  for (size_t i = 0; i < units; ++i) {
    *out++ = static_cast<BYTE>(text[i] & 0xFF);
    *out++ = static_cast<BYTE>(text[i] >> 8);
  }
  return S_OK;
}

// The text of a string file: UTF-16 with its byte-order mark, UTF-8 with its mark, else the
// ANSI code page (UTF-8).
std::u16string StringOfBytes(const BYTE* data, size_t size) {
  std::u16string text;
  if (size > 2 && (data[0] == 0xFF && data[1] == 0xFE)) {
    // Starts behind the mark and takes whole pairs, low byte first: 41 00 gives U+0041. An odd
    // byte at the end is dropped, so a file of five bytes yields one unit.
    for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else if (size > 2 && data[0] == 0xFE && data[1] == 0xFF) {
    // The same pairs with the high byte first: 00 41 gives U+0041.
    for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>((data[i] << 8) | data[i + 1]));
  } else if (size >= 4 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    text = tav::ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
  } else {
    text = tav::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  // Cuts the text at its first null, the same end that StringBytes uses when it writes one.
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

// A one-dimensional array of one-byte elements (a VT_BYREF one followed); null otherwise.
SAFEARRAY* ByteArrayOf(const VARIANT& data) {
  SAFEARRAY* array = ByteArray::Of(data);
  // With one dimension and one-byte elements, the element count of the first bound is the size in
  // bytes; CDSetData relies on this when it copies the array.
  if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1) return nullptr;
  return array;
}

}  // namespace

// ---------------------------------------------------------------------------
// The maps.

DM::IP<DM::ICVC_Map>* CKitDocument::NameMap(LONG type) {
  // Gives the address of the member, not the map, so that CreateNameMaps can put a new map in its
  // place. Null means the kind has no name map, which is also the answer for the two data kinds;
  // MappedName2Key and MappedKey2Name test for it.
  switch (type) {
    case CD_USERDICT:
      return &m_UserDictionaryMap;
    case CD_TRAINING:
      return &m_TrainingDataMap;
    case CD_TEMPLATE:
      return &m_ZoneTemplateMap;
    case CD_FORMTEMPLATE:
      return &m_FormTemplateMap;
    case CD_PPTEMPLATE:
      return &m_PreprocessTemplateMap;
    case CD_WORKFLOW:
      return &m_WorkflowMap;
    default:
      return nullptr;
  }
}

DM::IP<DM::ICVC_Map>* CKitDocument::DataMap(LONG type) {
  // The IDocument methods use this result as their switch: an address means the value lives in the
  // map itself, null means it is an item of the hub document reached through a name map. A
  // non-null address can still lead to an empty map pointer, so the two are tested apart.
  return type == kBinaryData ? &m_BinaryDataMap : type == kStringData ? &m_StringDataMap : nullptr;
}

HRESULT CKitDocument::CreateNameMaps() {
  TAV_TRACE("KitDocument.CreateNameMaps", "");
  ObjectLock lock(this);
  HRESULT hr = S_OK;
  for (const MapItem& entry : kMapItems) {
    DM::IP<DM::ICVC_Map>& map = entry.kind == kBinaryData || entry.kind == kStringData ? *DataMap(entry.kind)
                                                                                       : *NameMap(entry.kind);
    // Clearing goes on after a failure while creating stops, so no map from before survives a
    // failed call. The maps from the failed one onwards are then left without an object, which is
    // why the users of the maps test the pointer.
    map.clear();
    if (SUCCEEDED(hr)) hr = NewCorvaneObject(m_DLMManager, map);
  }
  TAV_RETURN(hr);
}

// A name map runs from number to client name, so finding a name means scanning the values. The
// result is the item name built from the entry's number. With addName an unknown name gets a new
// number; without it the answer is DISP_E_BADINDEX. A new entry lives in the map until
// SaveMappedSettings writes the map out.
HRESULT CKitDocument::MappedName2Key(LONG type, const OLECHAR* name, std::u16string& key, bool addName) {
  const CFuncTrace _tavTrace("KitDocument.MappedName2Key", TAV_TRACE_FILE, __LINE__);
  if (!name || !*name) {
    TAV_RECORD(morlisk::kError, "KitDocument.MappedName2Key: strName parameter is invalid!");
    return E_INVALIDARG;
  }
  // Several callers already hold the lock here, so it has to allow nesting on the same thread.
  ObjectLock lock(this);
  DM::IP<DM::ICVC_Map>* map = NameMap(type);
  if (!map || !*map) {
    TAV_RECORD(morlisk::kError, "KitDocument.MappedName2Key: DM::ICVC_Map parameter is invalid!");
    return E_INVALIDARG;
  }
  IP<DM::ICVIter> at;
  HRESULT hr = (*map)->GetIterator(&at);
  // The result is tested before the iterator, which is not usable when GetIterator failed.
  for (; SUCCEEDED(hr) && at->IsEnd() == S_OK; hr = at->Next()) {
    IP<DM::ICVVar> value, number;
    hr = at->GetValue(&value);
    const OLECHAR* text = SUCCEEDED(hr) ? TextOf(value) : nullptr;
    // Going on here runs Next, whose result replaces that of GetValue; an entry that cannot be
    // read is therefore skipped and not reported as a failure.
    if (!text || _wcsicmp(text, name) != 0) continue;
    LONG found = 0;
    hr = at->GetName(&number);
    if (SUCCEEDED(hr)) hr = number->GetAsLong(&found);
    // A matching name without a readable number ends the search with the error. Going on would let
    // the name be added a second time under another number.
    if (FAILED(hr)) break;
    key = ItemName(found);
    TAV_NOTE(": <Name = ", name, "> <Key = ", key.c_str(), ">");
    return S_OK;
  }
  if (FAILED(hr)) {
    TAV_RECORD(morlisk::kError, "KitDocument.MappedName2Key: function DM::ICVIter::Next failed! HRESULT = ", hr);
    return hr;
  }
  if (!addName) {
    TAV_RECORD(morlisk::kError, "KitDocument.MappedName2Key: bAddName parameter is NULL! HRESULT = ", DISP_E_BADINDEX);
    return DISP_E_BADINDEX;
  }
  // A new name takes the key after the last one; keys are never given back.
  LONG last = -1;
  // One step back from the end reaches the last entry, taken as the one with the highest number.
  // If the last number is 4, the new name gets 5 and the item "000005". When there is no entry to
  // step back to, last stays -1 and the first key is 0.
  IP<DM::ICVIter> end;
  hr = (*map)->GetEnd(&end);
  if (SUCCEEDED(hr) && end->Prev() == S_OK) {
    IP<DM::ICVVar> number;
    hr = end->GetName(&number);
    if (SUCCEEDED(hr)) hr = number->GetAsLong(&last);
  }
  IP<DM::ICVVar> value;
  if (SUCCEEDED(hr)) hr = NewCorvaneObject(m_DLMManager, value);
  if (SUCCEEDED(hr)) hr = value->SetAsString(name);
  if (SUCCEEDED(hr)) hr = (*map)->InsertAt(last + 1, value, 1, 1);
  if (FAILED(hr)) {
    TAV_RECORD(morlisk::kError, "KitDocument.MappedName2Key: failed! HRESULT = ", hr);
    return hr;
  }
  // The key is handed out after the insertion has succeeded, so on failure the caller's string is
  // unchanged.
  key = ItemName(last + 1);
  TAV_NOTE(": <Name = ", name, "> <Key = ", key.c_str(), ">");
  return S_OK;
}

// The number is the map's own key, so this is a direct lookup, unlike the scan in MappedName2Key.
// The caller owns the returned string and frees it with SysFreeString. Null covers a kind without
// a name map, a number that is not found, and a failed allocation.
BSTR CKitDocument::MappedKey2Name(LONG type, LONG key) {
  ObjectLock lock(this);
  DM::IP<DM::ICVC_Map>* map = NameMap(type);
  if (!map || !*map) return nullptr;
  IP<DM::ICVIter> at;
  IP<DM::ICVVar> value;
  HRESULT hr = (*map)->Find(key, &at, &value);
  const OLECHAR* text = SUCCEEDED(hr) ? TextOf(value) : nullptr;
  if (FAILED(hr)) {
    TAV_RECORD(morlisk::kError, "KitDocument.MappedKey2Name: failed! HRESULT = ", hr);
    return nullptr;
  }
  BSTR name = text ? SysAllocString(text) : nullptr;
  TAV_RECORD(morlisk::kValue, "KitDocument.MappedKey2Name: <Key = ", key, "> <Name = ", name, ">");
  return name;
}

// The whole data map of a kind as its item.
HRESULT CKitDocument::WriteDataMap(LONG type) {
  ObjectLock lock(this);
  // The type has to be one of the two data kinds, since DataMap's result is dereferenced untested.
  // The map is stored as one item, so changing a single entry rewrites the whole of it.
  return CustomDataHandler::CDSetData(HubDocument(), CustomDataHandler::kDocumentItems, MapItemOf(type), *DataMap(type));
}

// ---------------------------------------------------------------------------
// Loading and saving with the document file.

HRESULT CKitDocument::LoadMappedSettings() {
  TAV_TRACE("KitDocument.LoadMappedSettings", "");
  HRESULT hr = S_OK;
  {
    // The inner block ends the lock before the change events go out, so their handlers do not run
    // under it.
    ObjectLock lock(this);
    for (const MapItem& entry : kMapItems) {
      DM::IP<DM::ICVC_Map>* map = IsDataKind(entry.kind) ? DataMap(entry.kind) : NameMap(entry.kind);
      // Emptying the maps before the first read means that a map whose item cannot be read ends up
      // without the previous document's entries.
      if (*map) (*map)->RemoveAll();
    }
    DM::IP<DM::IDMDocument> document = HubDocument();
    bool failed = false;
    for (const MapItem& entry : kMapItems) {
      DM::IP<DM::ICVC_Map>* map = IsDataKind(entry.kind) ? DataMap(entry.kind) : NameMap(entry.kind);
      const HRESULT read =
          CustomDataHandler::CDGetData(document, CustomDataHandler::kDocumentItems, entry.item, *map);
      if (FAILED(read)) {
        TAV_ERROR(": the custom data map cannot be read! HRESULT = ", read);
        // The first failure is the one returned, but the remaining maps are still read. If TRAIND
        // fails and STRING then loads, the result is still that of TRAIND. Without a failure the
        // result is the last read's success code.
        if (!failed) hr = read;
        failed = true;
      } else if (!failed) {
        hr = read;
      }
    }
  }
  // Announced after a failed read as well, because the maps were emptied and their old contents
  // are gone either way.
  for (LONG change : kLoadChanges) SendDocChangeEvent(change);
  TAV_RETURN(hr);
}

HRESULT CKitDocument::SaveMappedSettings() {
  TAV_TRACE("KitDocument.SaveMappedSettings", "");
  ObjectLock lock(this);
  DM::IP<DM::IDMDocument> document = HubDocument();
  HRESULT hr = S_OK;
  for (const MapItem& entry : kMapItems) {
    DM::IP<DM::ICVC_Map>* map = IsDataKind(entry.kind) ? DataMap(entry.kind) : NameMap(entry.kind);
    hr = CustomDataHandler::CDSetData(document, CustomDataHandler::kDocumentItems, entry.item, *map);
    // Unlike loading, saving stops at the first failure; the items written before it stay in the
    // hub document.
    if (FAILED(hr)) break;
  }
  TAV_RETURN(hr);
}

// The selections came back with the engine settings as full paths into the store of the
// document that saved them; each is read and set again, so that an embedded one names this
// document's item. Only the user dictionary's result counts.
HRESULT CKitDocument::LoadMiscSettings() {
  TAV_TRACE("KitDocument.LoadMiscSettings", "");
  // Has to run after LoadEngineSettings, which brings back the selections that are set again here.
  // The results of these three are dropped.
  for (LONG kind : {CD_TEMPLATE, CD_PPTEMPLATE, CD_TRAINING}) ReapplySelection(kind);
  const HRESULT hr = ReapplySelection(CD_USERDICT);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Writes nothing: the selections are engine settings and are stored by SaveEngineSettings.
HRESULT CKitDocument::SaveMiscSettings() {
  TAV_TRACE("KitDocument.SaveMiscSettings", "");
  TAV_RETURN(S_OK);
}

HRESULT CKitDocument::LoadEngineSettings() {
  TAV_TRACE("KitDocument.LoadEngineSettings", "");
  TempFile file;
  // The engine reads its settings from a file by path, so the stored item is first copied out to a
  // temporary one.
  HRESULT hr = file.Create(u"tdf");
  if (SUCCEEDED(hr))
    hr = CustomDataHandler::CDExport(HubDocument(), CustomDataHandler::kDocumentItems, kEngineItem, file.Path().c_str());
  // Leaving here does not touch m_UnreadSettings, which is kept for settings that were exported
  // and then refused by the engine.
  if (FAILED(hr)) TAV_RETURN(hr);
  hr = kRecLoadSettingsW(SessionId(), file.Path().c_str());
  if (FAILED(hr)) {
    // Stored but unreadable: Open reports it.
    TAV_ERROR(": function kRecLoadSettingsW failed! HRESULT = ", hr);
    m_UnreadSettings = hr;
  }
  TAV_RETURN(hr);
}

// The whole collection, then the formatter's subtrees and the document's own in full.
HRESULT CKitDocument::SaveEngineSettings() {
  TAV_TRACE("KitDocument.SaveEngineSettings", "");
  const int sid = SessionId();
  TempFile file;
  HRESULT hr = file.Create(u"tdf");
  // Creates the content of the file that the subtree saves below are then given, so it has to come
  // first.
  if (SUCCEEDED(hr)) hr = kRecSaveSettingsW(sid, file.Path().c_str());
  // The results of these saves are not kept, so a formatter subtree that is missing or cannot be
  // written does not stop the rest.
  for (const char* name : kEngineNodes) {
    HSETTING node = 0;
    if (SUCCEEDED(hr) && SUCCEEDED(kRecSettingGetHandle(0, name, &node, nullptr)))
      kRecSettingSaveW(sid, node, file.Path().c_str(), 1, 1);
  }
  HSETTING node = 0;
  if (SUCCEEDED(hr)) {
    // The document's own node counts, in contrast to the formatter's: a node that does not exist
    // is accepted, while any other error ends the save before the import.
    hr = kRecSettingGetHandle(0, kDocumentNode, &node, nullptr);
    if (SUCCEEDED(hr))
      hr = kRecSettingSaveW(sid, node, file.Path().c_str(), 1, 1);
    else if (hr == STSMN_NOTFOUND_ERR)
      hr = S_OK;
  }
  // The import comes last, so the stored item is replaced by a finished file; after an earlier
  // failure it stays as it was.
  if (SUCCEEDED(hr))
    hr = CustomDataHandler::CDImport(HubDocument(), CustomDataHandler::kDocumentItems, kEngineItem, file.Path().c_str());
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// IDocument.

STDMETHODIMP CKitDocument::CDCount(CD_TYPE Type, LONG* Count) {
  TAV_TRACE("KitDocument.CDCount", "eType=%i, Count=0x%x", Type, Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);
  HRESULT hr = S_OK;
  if (DM::IP<DM::ICVC_Map>* map = DataMap(Type)) {
    LONG count = 0;
    // A map that does not exist or cannot be counted is reported as empty, with success.
    if (!*map || FAILED((*map)->GetCount(&count))) count = 0;
    *Count = count;
  } else {
    // Counts the items and not the name map, which keeps the names of removed items. After three
    // names are stored and one is removed, the map still has three entries while two items remain.
    hr = CustomDataHandler::CDCount(HubDocument(), Type, Count);
  }
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  TAV_NOTE(": <Count = ", *Count, ">");
  TAV_RETURN(hr);
}

// The index-th name of a data map (from 0, in the map's order).
HRESULT CKitDocument::CDDataName(LONG type, LONG index, BSTR* name) {
  // Callers check DataMap(type) first; for another kind this would dereference null.
  DM::IP<DM::ICVC_Map>& map = *DataMap(type);
  IP<DM::ICVIter> at;
  if (!map || FAILED(map->GetIterator(&at)) || !at) return DISP_E_BADINDEX;
  for (; at->IsEnd() == S_OK && index > 0; --index) at->Next();
  // Catches an empty map and an index past the last entry: with two names, index 2 steps twice and
  // stands at the end.
  if (at->IsEnd() != S_OK) return DISP_E_BADINDEX;
  IP<DM::ICVVar> key;
  HRESULT hr = at->GetName(&key);
  if (FAILED(hr)) return hr;
  const OLECHAR* text = TextOf(key);
  *name = text ? SysAllocString(text) : nullptr;
  return *name ? S_OK : E_OUTOFMEMORY;
}

// The index-th item of a kind with items and the client's name it stands for.
HRESULT CKitDocument::CDItemName(LONG type, LONG index, std::u16string& item, BSTR* name) {
  // The index is a position among the items, not the number in their names. With items "000000"
  // and "000002" left, index 1 finds "000002", and key 2 is what gets looked up. The item name
  // goes back to the caller too, as CDNameEx needs it for the path.
  HRESULT hr = CustomDataHandler::CDName(HubDocument(), type, index, item);
  if (FAILED(hr)) return hr;
  LONG key = 0;
  // An item whose name is not a number has no entry in the name map, so it is answered like a bad
  // index.
  if (!KeyOfItemName(item, key)) return DISP_E_BADINDEX;
  *name = MappedKey2Name(type, key);
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CKitDocument::CDName(CD_TYPE Type, LONG Index, BSTR* Name) {
  TAV_TRACE("KitDocument.CDName", "eType=%i, Index=%i, Name=0x%x", Type, Index, Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Name = nullptr;
  ObjectLock lock(this);
  std::u16string item;
  const HRESULT hr = DataMap(Type) ? CDDataName(Type, Index, Name) : CDItemName(Type, Index, item, Name);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  TAV_NOTE(": <Name = ", static_cast<const OLECHAR*>(*Name), ">");
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::CDNameEx(CD_TYPE Type, LONG Index, BSTR* Name, BSTR* FullPath) {
  TAV_TRACE("KitDocument.CDNameEx", "eType=%i, lIndex=%i, Name=0x%x, FullPath=0x%x", Type, Index, Name, FullPath);
  if (!Name) {
    TAV_ERROR(": pstrName parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!FullPath) {
    TAV_ERROR(": pstrFullPath parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  *Name = *FullPath = nullptr;
  ObjectLock lock(this);
  // An entry of a data map has no item of its own and so no path: FullPath stays null although the
  // call succeeds.
  if (DataMap(Type)) {
    const HRESULT hr = CDDataName(Type, Index, Name);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  std::u16string item, path;
  HRESULT hr = CDItemName(Type, Index, item, Name);
  if (SUCCEEDED(hr)) hr = CustomDataHandler::CDFullName(HubDocument(), Type, item.c_str(), path, false);
  if (SUCCEEDED(hr) && !(*FullPath = SysAllocString(path.c_str()))) hr = E_OUTOFMEMORY;
  // The name may already be allocated when the path fails. Both are released and set to null, so
  // the caller gets the two together or neither; SysFreeString accepts null.
  if (FAILED(hr)) {
    SysFreeString(*Name);
    SysFreeString(*FullPath);
    *Name = *FullPath = nullptr;
    TAV_FAILED(hr);
  }
  TAV_RETURN(hr);
}

// The name stays mapped to its key, so storing it again reuses its item. A selection of the
// removed item is emptied after the lock is released, as its setter sends events.
STDMETHODIMP CKitDocument::CDRemove(CD_TYPE Type, BSTR Name) {
  TAV_TRACE("KitDocument.CDRemove", "eType=%i, Name=%ws", Type, Name);
  HRESULT hr = S_OK;
  // Becomes true when a hub item was really removed, so ClearSelection is not called for the data
  // kinds or after a failure.
  bool item = false;
  {
    ObjectLock lock(this);
    // The entry is removed by its stored name, which may differ in case from the one given. The
    // hub document's copy follows the next time the whole map is written.
    if (DM::IP<DM::ICVC_Map>* map = DataMap(Type)) {
      IP<DM::ICVIter> at;
      IP<DM::ICVVar> key;
      if (!Name || !FindEntry(*map, Name, at))
        hr = DISP_E_BADINDEX;
      else if (SUCCEEDED(hr = at->GetName(&key)))
        hr = (*map)->RemoveAt(key);
    } else {
      std::u16string itemName;
      // Also refuses a null or empty name, with E_INVALIDARG. Passing false keeps a request to
      // remove an unknown name from adding it.
      hr = MappedName2Key(Type, Name, itemName, false);
      if (SUCCEEDED(hr)) hr = CustomDataHandler::CDRemove(HubDocument(), Type, itemName.c_str());
      item = SUCCEEDED(hr);
    }
  }
  // From here on the method's result is that of clearing the selection.
  if (item) hr = ClearSelection(Type, Name);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::CDGetData(CD_TYPE Type, BSTR Name, VARIANT* Data) {
  TAV_TRACE("KitDocument.CDGetData", "eType=%i, Name=%ws, Data=0x%x", Type, Name, Data);
  if (!Data) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // Releases what the variant held, so the caller must pass an initialised one. If the lookup then
  // fails, it is left as VT_EMPTY.
  VariantClear(Data);
  ObjectLock lock(this);
  HRESULT hr = S_OK;
  if (DM::IP<DM::ICVC_Map>* map = DataMap(Type)) {
    IP<DM::ICVIter> at;
    IP<DM::ICVVar> value;
    if (!Name || !FindEntry(*map, Name, at))
      hr = DISP_E_BADINDEX;
    else
      hr = at->GetValue(&value);
    if (SUCCEEDED(hr) && Type == kStringData) {
      const OLECHAR* text = nullptr;
      hr = value->GetAsString(&text);
      // A value without text is returned as an empty string, so a null copy can mean nothing but a
      // failed allocation.
      BSTR copy = SUCCEEDED(hr) ? SysAllocString(text ? text : u"") : nullptr;
      if (SUCCEEDED(hr) && !copy) hr = E_OUTOFMEMORY;
      if (SUCCEEDED(hr)) {
        Data->vt = VT_BSTR;
        Data->bstrVal = copy;
      }
    } else if (SUCCEEDED(hr)) {
      const BYTE* bytes = nullptr;
      ULONG size = 0;
      hr = value->GetAsBytes(&bytes, &size);
      if (SUCCEEDED(hr)) hr = ByteArray::Replace(Data, bytes, size);
    }
  } else {
    std::u16string item;
    // An unmapped name ends here with DISP_E_BADINDEX, before the hub document is asked.
    hr = MappedName2Key(Type, Name, item, false);
    if (SUCCEEDED(hr)) hr = CustomDataHandler::CDGetData(HubDocument(), Type, item.c_str(), Data);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::CDSetData(CD_TYPE Type, BSTR Name, VARIANT Data) {
  TAV_TRACE("KitDocument.CDSetData", "eType=%i, Name=%ws, Data=%i", Type, Name, Data.vt);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  ObjectLock lock(this);
  HRESULT hr = S_OK;
  if (DM::IP<DM::ICVC_Map>* map = DataMap(Type)) {
    SAFEARRAY* array = Type == kBinaryData ? ByteArrayOf(Data) : nullptr;
    // Binary data needs a byte array and string data a non-null BSTR; an empty but allocated
    // string is accepted. The check comes before any object is created, so a refused value leaves
    // the map unchanged.
    if (Type == kBinaryData ? !array : (Data.vt != VT_BSTR || !Data.bstrVal)) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_INVALIDARG);
    }
    // A name present in other letter case keeps its spelling.
    IP<DM::ICVIter> at;
    IP<DM::ICVVar> key, value;
    // With "Logo" stored, setting "LOGO" reuses the key "Logo" and replaces its value. Building a
    // key from the given name could leave two entries that FindEntry cannot tell apart.
    const bool present = FindEntry(*map, Name, at);
    hr = present ? at->GetName(&key) : NewCorvaneObject(m_DLMManager, key);
    if (SUCCEEDED(hr) && !present) hr = key->SetAsString(Name);
    if (SUCCEEDED(hr)) hr = NewCorvaneObject(m_DLMManager, value);
    if (SUCCEEDED(hr) && array) {
      void* raw = nullptr;
      hr = SafeArrayAccessData(array, &raw);
      if (SUCCEEDED(hr)) {
        hr = value->SetAsBytes(static_cast<const BYTE*>(raw), array->rgsabound[0].cElements);
        // Runs whether or not SetAsBytes succeeded, so the array's lock count is balanced before
        // the caller gets it back.
        SafeArrayUnaccessData(array);
      }
    } else if (SUCCEEDED(hr)) {
      hr = value->SetAsString(Data.bstrVal);
    }
    if (SUCCEEDED(hr)) hr = (*map)->InsertAt(key, value, 1, 1);
    if (SUCCEEDED(hr)) WriteDataMap(Type);  // written again at every save
  } else {
    std::u16string item;
    // An unknown name gets its number here, before the data is stored under the resulting item
    // name.
    hr = MappedName2Key(Type, Name, item, true);
    if (SUCCEEDED(hr)) hr = CustomDataHandler::CDSetData(HubDocument(), Type, item.c_str(), Data);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::CDImport(CD_TYPE Type, BSTR Name, BSTR FileName) {
  TAV_TRACE("KitDocument.CDImport", "eType=%i, Name=%ws, FileName=%ws", Type, Name, FileName);
  if (!Name || !FileName) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  HRESULT hr = S_OK;
  // No lock is taken in this method, so the file is read outside it; the methods called below take
  // it themselves.
  if (IsDataKind(Type)) {
    ByteHolder bytes;
    hr = bytes.Load(FileName);
    ATL::CComVariant data;
    if (SUCCEEDED(hr) && Type == kStringData) {
      data = StringOfBytes(bytes.Data(), bytes.Size()).c_str();
      // The assignment returns no result, so the variant's type shows whether the string was made.
      if (data.vt != VT_BSTR) hr = E_OUTOFMEMORY;
    } else if (SUCCEEDED(hr)) {
      // A binary file without bytes is refused, whereas an empty string file is stored as an empty
      // string.
      hr = bytes.Size() ? ByteArray::Replace(&data, bytes.Data(), bytes.Size()) : E_INVALIDARG;
    }
    // Going through CDSetData applies the same checks and case rule as a direct call, and writes
    // the map to the hub document.
    if (SUCCEEDED(hr)) hr = CDSetData(Type, Name, data);
  } else {
    std::u16string item;
    // The file is read before a new name is mapped: a file that cannot be read stores nothing.
    ByteHolder probe;
    hr = probe.Load(FileName);
    if (SUCCEEDED(hr)) hr = MappedName2Key(Type, Name, item, true);
    // Stores the bytes already loaded, so the file is not opened a second time and cannot have
    // changed since the check.
    if (SUCCEEDED(hr)) hr = CustomDataHandler::CDSetData(HubDocument(), Type, item.c_str(), probe);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::CDExport(CD_TYPE Type, BSTR Name, BSTR FileName) {
  TAV_TRACE("KitDocument.CDExport", "eType=%i, Name=%ws, FileName=%ws", Type, Name, FileName);
  if (!Name || !FileName) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  HRESULT hr = S_OK;
  if (IsDataKind(Type)) {
    ATL::CComVariant data;
    // Works on the copy that CDGetData returns; its lock is released by then, so the file is
    // written without holding it.
    hr = CDGetData(Type, Name, &data);
    ByteHolder bytes;
    if (SUCCEEDED(hr) && data.vt == VT_BSTR) {
      hr = StringBytes(data.bstrVal, bytes);
    } else if (SUCCEEDED(hr)) {
      void* raw = nullptr;
      hr = SafeArrayAccessData(data.parray, &raw);
      // CDGetData returns binary data as a byte array, so the element count of the first bound is
      // the size in bytes.
      const ULONG size = SUCCEEDED(hr) ? data.parray->rgsabound[0].cElements : 0;
      if (SUCCEEDED(hr) && !bytes.Reset(size)) hr = E_OUTOFMEMORY;
      if (SUCCEEDED(hr) && size) std::memcpy(bytes.Data(), raw, size);
      // The pointer is set when access succeeded, also if Reset failed afterwards. The array has
      // to be unlocked before the variant goes out of scope, as a locked one cannot be destroyed.
      if (raw) SafeArrayUnaccessData(data.parray);
    }
    if (SUCCEEDED(hr)) hr = bytes.Save(FileName);
  } else {
    std::u16string item;
    hr = MappedName2Key(Type, Name, item, false);
    if (SUCCEEDED(hr)) hr = CustomDataHandler::CDExport(HubDocument(), Type, item.c_str(), FileName);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}
