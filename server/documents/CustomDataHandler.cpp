/*
 * Stores, reads, counts, removes and names the custom-data items of a document. A type number
 * selects a key, Open fetches the document's client data, and the item is then found or added
 * under that key and its name. The array and file forms pass their bytes through a ByteHolder to
 * the ByteHolder overloads, while the map forms hand the map to the item directly. Nothing is kept
 * between calls; failures come back as HRESULTs, and each CD function traces its entry and exit
 * through a Call.
 */
#include "CustomDataHandler.h"

#include <cstring>

#include "core/ByteArray.h"
#include "core/FuncTrace.h"

namespace CustomDataHandler {
namespace {

using DM::IP;

// The entry and exit records of one handler call.
class Call {
 public:
  // Only the pointer to the exit text is kept, so it must outlive the call; the callers pass
  // string literals.
  template <class... A>
  explicit Call(const char* entry, const char* exit, const A&... args) : m_exit(exit) {
    TAV_RECORD(morlisk::kInformation, entry, args..., " )");
  }
  // Runs at the end of the function's scope. As call is the first local in each function, its exit
  // record follows the release of the other locals and the records of nested calls.
  ~Call() { TAV_RECORD(morlisk::kInformation, m_exit, m_result); }
  // Results have to leave through here: a plain return would make the exit record show the initial
  // S_OK instead of the real result.
  HRESULT Return(HRESULT hr) { return m_result = hr; }

 private:
  const char* const m_exit;
  HRESULT m_result = S_OK;
};

// Gives hr back unchanged, so that a failure can be recorded and returned in one expression.
HRESULT Failed(const char* text, HRESULT hr) {
  TAV_RECORD(morlisk::kError, text, hr);
  return hr;
}

// The key of the type and the document's client data; the operation's records for each.
HRESULT Open(const IP<DM::IDMDocument>& document, LONG type, const char* typeRecord, const char* datasRecord,
             const OLECHAR*& key, IP<DM::IDMClientDatas>& datas) {
  // The type is judged before the document, so a bad type gives E_INVALIDARG even when the
  // document is null.
  key = KeyFromType(type);
  if (!key) {
    TAV_RECORD(morlisk::kError, typeRecord);
    return E_INVALIDARG;
  }
  HRESULT hr = document ? document->GetClientDatas(&datas) : E_POINTER;
  // A success without an object is turned into a failure, so callers may use datas without a test
  // of their own whenever Open succeeds.
  if (SUCCEEDED(hr) && !datas) hr = E_FAIL;
  return FAILED(hr) ? Failed(datasRecord, hr) : hr;
}

}  // namespace

// The keys are literals, so the pointer stays valid and nobody frees it. Type 4, for example,
// gives TAVRPT, and a number without a case gives null, which Open reports as E_INVALIDARG.
// Reading and writing both look items up by these keys, so a changed literal would no longer lead
// to items stored under the old one.
const OLECHAR* KeyFromType(LONG type) {
  switch (type) {
    case kDocumentItems:
      return u"TAVRGD";
    case 0:
      return u"TAVRUD";
    case 1:
      return u"TAVRTD";
    case 2:
      return u"TAVRZT";
    case 3:
      return u"TAVRFT";
    case 4:
      return u"TAVRPT";
    case 7:
      return u"TAVRWF";
    default:
      return nullptr;
  }
}

HRESULT CDCount(IP<DM::IDMDocument> document, LONG type, LONG* count) {
  Call call("CustomDataHandler.CDCount( Doc=", "CustomDataHandler.CDCount Return ", document.get(), ", Type=", type,
            ", Count=", count);
  // Tested before the document is touched, since the pointer is handed on to Count below.
  if (!count) {
    TAV_RECORD(morlisk::kError, "CustomDataHandler.CDCount: Count parameter is invalid!");
    return call.Return(E_POINTER);
  }
  const OLECHAR* key = nullptr;
  IP<DM::IDMClientDatas> datas;
  HRESULT hr = Open(document, type, "CustomDataHandler.CDCount: Type parameter is invalid!",
                    "CustomDataHandler.CDCount: function DM::IDMDocument::GetClientDatas failed! HRESULT = ", key, datas);
  // This pattern recurs below: the step runs only if everything before it succeeded, and its
  // result replaces hr. An earlier failure thus passes through untouched and is not recorded a
  // second time.
  if (SUCCEEDED(hr) && FAILED(hr = datas->Count(key, count)))
    Failed("CustomDataHandler.CDCount: function DM::IClientDatas::Count failed! HRESULT = ", hr);
  return call.Return(hr);
}

HRESULT CDRemove(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name) {
  Call call("CustomDataHandler.CDRemove( Doc=", "CustomDataHandler.CDRemove Return ", document.get(), ", Type=", type,
            ", Name=", name);
  const OLECHAR* key = nullptr;
  IP<DM::IDMClientDatas> datas;
  HRESULT hr = Open(document, type, "CustomDataHandler.CDRemove: Type parameter is invalid!",
                    "CustomDataHandler.CDRemove: function DM::IDMDocument::GetClientDatas failed! HRESULT = ", key, datas);
  IUnknown* removed = nullptr;
  if (SUCCEEDED(hr) && FAILED(hr = datas->Remove(key, name, &removed)))
    Failed("CustomDataHandler.CDRemove: function DM::IClientDatas::Remove failed! HRESULT = ", hr);
  // Remove hands back the removed object with a reference that nobody here needs. It is tested by
  // pointer, not by hr, so it is released whatever the result was.
  if (removed) removed->Release();
  return call.Return(hr);
}

// The item to write, made when it is missing; the records of the writing forms.
static HRESULT ItemToWrite(const IP<DM::IDMDocument>& document, LONG type, const OLECHAR* name,
                           IP<DM::IDMClientData>& item) {
  const OLECHAR* key = nullptr;
  IP<DM::IDMClientDatas> datas;
  HRESULT hr = Open(document, type, "CustomDataHandler.CDSetData: Type parameter is invalid!",
                    "CustomDataHandler.CDSetData: function DM::IDMDocument::GetClientDatas failed! HRESULT = ", key, datas);
  // Add is called without looking the item up first; both an existing and a new item are obtained
  // through it.
  if (SUCCEEDED(hr) && FAILED(hr = datas->Add(key, name, &item)))
    Failed("CustomDataHandler.CDSetData: function DM::IClientDatas::Add failed! HRESULT = ", hr);
  return hr;
}

// The item is emptied and written in one piece; an empty holder leaves it empty.
HRESULT CDSetData(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, const ByteHolder& bytes) {
  Call call("CustomDataHandler.CDSetData( Doc=", "CustomDataHandler.CDSetData Return ", document.get(), ", Type=", type,
            ", Name=", name, ", ByteHolder=", &bytes);
  IP<DM::IDMClientData> item;
  HRESULT hr = ItemToWrite(document, type, name, item);
  if (FAILED(hr)) return call.Return(hr);
  // Emptying comes first so that shorter data cannot leave a tail: 4 bytes written over an item of
  // 10 could otherwise keep the last 6 old ones.
  if (SUCCEEDED(hr) && FAILED(hr = item->SetSize(0)))
    return call.Return(Failed("CustomDataHandler.CDSetData: function DM::IClientData::SetSize failed! HRESULT = ", hr));
  ULONG written = 0;
  if (SUCCEEDED(hr) && bytes.Size() > 0) {
    hr = item->Write(bytes.Data(), bytes.Size(), &written);
    // A short write counts as a failure even if the call reports success: 100 bytes written out of
    // 4096 give E_FAIL.
    if (SUCCEEDED(hr) && written != bytes.Size()) hr = E_FAIL;
    if (FAILED(hr)) Failed("CustomDataHandler.CDSetData: function DM::IClientData::Write failed! HRESULT = ", hr);
  }
  return call.Return(hr);
}

// The bytes of a one-dimensional array of VT_UI1; the array stays the caller's.
HRESULT CDSetData(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, const VARIANT& data) {
  Call call("CustomDataHandler.CDSetData( Doc=", "CustomDataHandler.CDSetData Return ", document.get(), ", Type=", type,
            ", Name=", name, ", Data=", data.vt);
  SAFEARRAY* array = ArrayOf(data);
  VARTYPE element = VT_EMPTY;
  // The null test must come first because the later calls need an array. The mask strips the array
  // and by-reference flags: VT_ARRAY | VT_UI1 is 0x2011 and leaves 0x11, which is VT_UI1. The
  // array's own element type is checked too, so a variant tag that disagrees with its array is
  // refused.
  if (!array || (data.vt & VT_TYPEMASK) != VT_UI1 || SafeArrayGetDim(array) != 1 ||
      SafeArrayGetElemsize(array) != 1 || FAILED(SafeArrayGetVartype(array, &element)) || element != VT_UI1) {
    TAV_RECORD(morlisk::kError, "CustomDataHandler.CDSetData: Data parameter is invalid!");
    return call.Return(E_INVALIDARG);
  }
  ByteHolder bytes;
  void* raw = nullptr;
  HRESULT hr = SafeArrayAccessData(array, &raw);
  if (FAILED(hr)) return call.Return(hr);
  // Only the number of elements matters, not the lower bound: an array indexed 5 to 8 gives 4
  // bytes.
  const ULONG count = array->rgsabound[0].cElements;
  if (!bytes.Reset(count)) {
    // Sets hr instead of returning, because the array is still locked and has to reach
    // SafeArrayUnaccessData.
    hr = Failed("CustomDataHandler.CDSetData: out of memory! HRESULT = ", E_OUTOFMEMORY);
  } else if (count) {
    std::memcpy(bytes.Data(), raw, count);
  }
  // The bytes are copied by now, so the caller's array is unlocked before any work on the document
  // starts.
  SafeArrayUnaccessData(array);
  if (SUCCEEDED(hr)) hr = CDSetData(document, type, name, bytes);
  return call.Return(hr);
}

HRESULT CDSetData(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, IP<DM::ICVC_Map> map) {
  Call call("CustomDataHandler.CDSetData( Doc=", "CustomDataHandler.CDSetData Return ", document.get(), ", Type=", type,
            ", Name=", name, ", Map=", map.get());
  IP<DM::IDMClientData> item;
  // The item is obtained as in the bytes form, but no SetSize(0) goes before the Write.
  HRESULT hr = ItemToWrite(document, type, name, item);
  if (FAILED(hr)) return call.Return(hr);
  // The map form replaces the item's bytes whole.
  if (SUCCEEDED(hr) && FAILED(hr = item->Write(map)))
    Failed("CustomDataHandler.CDSetData: function DM::IClientData::Write failed! HRESULT = ", hr);
  return call.Return(hr);
}

// The item, or E_FAIL when it is missing.
static HRESULT FindItem(const IP<DM::IDMDocument>& document, LONG type, const OLECHAR* name,
                        IP<DM::IDMClientData>& item) {
  const OLECHAR* key = nullptr;
  IP<DM::IDMClientDatas> datas;
  HRESULT hr = Open(document, type, "CustomDataHandler.CDGetData: Type parameter is invalid!",
                    "CustomDataHandler.CDGetData: function DM::IDMDocument::GetClientDatas failed! HRESULT = ", key, datas);
  if (FAILED(hr)) return hr;
  hr = datas->Get(key, name, &item);
  if (FAILED(hr)) return Failed("CustomDataHandler.CDGetData: function DM::IClientData::Get failed! HRESULT = ", hr);
  // Get can succeed without delivering an item, which means that it is missing. S_OK from here
  // therefore guarantees a non-null item, and the readers use it without another test.
  return hr == S_OK && item ? S_OK : E_FAIL;
}

HRESULT CDGetData(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, ByteHolder& bytes) {
  Call call("CustomDataHandler.CDGetData( Doc=", "CustomDataHandler.CDGetData Return ", document.get(), ", Type=", type,
            ", Name=", name, ", ByteHolder=", &bytes);
  // Emptied first, so that a failure on the way does not leave the caller with bytes from an
  // earlier use.
  bytes.Reset(0);
  IP<DM::IDMClientData> item;
  HRESULT hr = FindItem(document, type, name, item);
  ULONGLONG size = 0;
  if (SUCCEEDED(hr)) hr = item->GetSize(&size);
  if (FAILED(hr)) return call.Return(hr);
  // The 64-bit size is compared before it is narrowed: 4294967296 would become 0 in the cast and
  // pass for an empty item.
  if (size > UINT32_MAX || !bytes.Reset(static_cast<uint32_t>(size))) {
    TAV_RECORD(morlisk::kError, "CustomDataHandler.CDGetData: out of memory!");
    return call.Return(E_OUTOFMEMORY);
  }
  // Leaves before Read, because an empty holder has a null Data().
  if (size == 0) return call.Return(S_OK);  // an empty item is empty data
  ULONG read = 0;
  hr = item->Read(bytes.Data(), bytes.Size(), &read);
  if (SUCCEEDED(hr) && read != size) hr = E_FAIL;
  if (FAILED(hr)) {
    // After a failed or short read the holder may contain zero fill or part of the item, so it is
    // emptied again.
    bytes.Reset(0);
    Failed("CustomDataHandler.CDGetData: function DM::IClientData::Read failed! HRESULT = ", hr);
  }
  return call.Return(hr);
}

// A new one-dimensional VT_UI1 array from 0 with the item's bytes; the caller owns it.
HRESULT CDGetData(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, VARIANT* data) {
  Call call("CustomDataHandler.CDGetData( Doc=", "CustomDataHandler.CDGetData Return ", document.get(), ", Type=", type,
            ", Name=", name, ", Data=", data);
  if (!data) {
    TAV_RECORD(morlisk::kError, "CustomDataHandler.CDGetData: Data parameter is invalid!");
    return call.Return(E_POINTER);
  }
  ByteHolder bytes;
  HRESULT hr = CDGetData(document, type, name, bytes);
  // The caller's variant has not been written at this point, so a failed read leaves it as it was.
  if (FAILED(hr)) return call.Return(hr);
  hr = PutByteArray(bytes.Data(), bytes.Size(), data);
  if (FAILED(hr)) Failed("CustomDataHandler.CDGetData: function CComSafeArray::Add failed! HRESULT = ", hr);
  return call.Return(hr);
}

HRESULT CDGetData(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, IP<DM::ICVC_Map> map) {
  Call call("CustomDataHandler.CDGetData( Doc=", "CustomDataHandler.CDGetData Return ", document.get(), ", Type=", type,
            ", Name=", name, ", Map=", map.get());
  IP<DM::IDMClientData> item;
  HRESULT hr = FindItem(document, type, name, item);
  if (FAILED(hr)) return call.Return(hr);
  IP<DM::IDMClientDataMap> form;
  // Assigning an IUnknown pointer queries for the smart pointer's own interface. A null map, or
  // one that does not offer IDMClientDataMap, leaves form null and ends in E_NOINTERFACE; the item
  // is looked up before that, so a missing item is reported first.
  form = static_cast<IUnknown*>(map.get());
  hr = form ? item->Read(form.get()) : E_NOINTERFACE;
  if (FAILED(hr)) Failed("CustomDataHandler.CDGetData: function DM::IClientData::Read(pMap) failed! HRESULT = ", hr);
  return call.Return(hr);
}

HRESULT CDImport(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, const OLECHAR* fileName) {
  Call call("CustomDataHandler.CDImport( Doc=", "CustomDataHandler.CDImport Return ", document.get(), ", Type=", type,
            ", Name=", name, ", FileName=", fileName);
  IP<DM::IDMClientDatas> datas;
  // Fetched only to refuse an unusable document before the file is read; CDSetData fetches the
  // client data again for itself. The type is not checked until then either.
  HRESULT hr = document ? document->GetClientDatas(&datas) : E_POINTER;
  if (FAILED(hr))
    return call.Return(Failed("CustomDataHandler.CDImport: function DM::IDMDocument::GetClientDatas failed! HRESULT = ", hr));
  ByteHolder bytes;
  hr = bytes.Load(fileName);
  // The item is emptied only inside CDSetData, so a file that cannot be loaded leaves it
  // unchanged. An empty file loads successfully and empties the item.
  if (SUCCEEDED(hr)) hr = CDSetData(document, type, name, bytes);
  return call.Return(hr);
}

HRESULT CDExport(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, const OLECHAR* fileName) {
  Call call("CustomDataHandler.CDExport( Doc=", "CustomDataHandler.CDExport Return ", document.get(), ", Type=", type,
            ", Name=", name, ", FileName=", fileName);
  ByteHolder bytes;
  HRESULT hr = CDGetData(document, type, name, bytes);
  // Save truncates its target on opening, so the item is read completely first; a missing item
  // leaves an existing file alone. An empty item produces an empty file.
  if (SUCCEEDED(hr)) hr = bytes.Save(fileName);
  return call.Return(hr);
}

HRESULT CDFullName(IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, std::u16string& fullPath,
                   bool create) {
  Call call("CustomDataHandler.CDFullName( Doc=", "CustomDataHandler.CDFullName Return ", document.get(), ", Type=",
            type, ", Name=", name, ", FullName=", &fullPath, "> Create<=", create);
  fullPath.clear();
  const OLECHAR* key = nullptr;
  IP<DM::IDMClientDatas> datas;
  HRESULT hr = Open(document, type, "CustomDataHandler.CDFullName: Type parameter is invalid!",
                    "CustomDataHandler.CDFullName: function DM::IDMDocument::GetClientDatas failed! HRESULT = ", key, datas);
  IP<DM::IDMClientData> item;
  if (SUCCEEDED(hr) && FAILED(hr = datas->Get(key, name, &item)))
    return call.Return(Failed("CustomDataHandler.CDFullName: function DM::IClientDatas::Get failed! HRESULT = ", hr));
  // A successful Get with no item means the name is unknown. Here that gives DISP_E_BADINDEX,
  // unlike the E_FAIL of the CDGetData forms, unless the caller asked for creation.
  if (SUCCEEDED(hr) && !item) {
    if (!create) return call.Return(DISP_E_BADINDEX);
    // With create set, asking for the path changes the document: the item is added and stays
    // there.
    if (FAILED(hr = datas->Add(key, name, &item)))
      return call.Return(Failed("CustomDataHandler.CDFullName: function DM::IClientDatas::Add failed! HRESULT = ", hr));
  }
  IP<DM::ICVVar> path;
  if (SUCCEEDED(hr) && FAILED(hr = item->GetFullPath(&path)))
    return call.Return(Failed("CustomDataHandler.CDFullName: function DM::IClientDatas::GetFullPath failed! HRESULT = ", hr));
  const OLECHAR* text = nullptr;
  if (SUCCEEDED(hr) && FAILED(hr = path->GetAsString(&text)))
    return call.Return(Failed("CustomDataHandler.CDFullName: function DM::ICVVar::GetAsString failed! HRESULT = ", hr));
  // Copied while path is still held, so the result does not depend on the lifetime of that value.
  // A null text leaves fullPath empty.
  if (text) fullPath = text;
  return call.Return(hr);
}

HRESULT CDName(IP<DM::IDMDocument> document, LONG type, LONG index, std::u16string& itemName) {
  Call call("CustomDataHandler.CDName( Doc=", "CustomDataHandler.CDName Return ", document.get(), ", Type=", type,
            ", Index=", index, ", Name=", &itemName);
  itemName.clear();
  const OLECHAR* key = nullptr;
  IP<DM::IDMClientDatas> datas;
  HRESULT hr = Open(document, type, "CustomDataHandler.CDName: Type parameter is invalid!",
                    "CustomDataHandler.CDName: function DM::IDMDocument::GetClientDatas failed! HRESULT = ", key, datas);
  LONG count = 0;
  if (SUCCEEDED(hr) && FAILED(hr = datas->Count(key, &count)))
    Failed("CustomDataHandler.CDName: function DM::IClientDatas::Count failed! HRESULT = ", hr);
  // Indexes start at 0: with a count of 3, the values 0 to 2 are accepted, and -1 and 3 give
  // DISP_E_BADINDEX.
  if (SUCCEEDED(hr) && (index < 0 || index >= count)) hr = DISP_E_BADINDEX;
  IP<DM::IDMClientDataIterator> walk;
  if (SUCCEEDED(hr) && FAILED(hr = datas->CreateIterator(key, &walk, 1)))
    Failed("CustomDataHandler.CDName: function DM::IClientDatas::CreateIterator failed! HRESULT = ", hr);
  // Closing record for all the failures above. A bad index is recorded only here, while the failed
  // calls have already written a record of their own.
  if (FAILED(hr)) return call.Return(Failed("CustomDataHandler.CDName: failed! HRESULT = ", hr));
  LONG done = 0;
  walk->First();
  // Takes index steps from the first item: index 2 calls Next twice and index 0 not at all. The
  // IsDone test stops the walk if the iterator ends before the count suggested.
  for (LONG left = index; SUCCEEDED(walk->IsDone(&done)) && !done && left > 0; --left) walk->Next();
  IP<DM::IDMClientData> item;
  if (FAILED(hr = walk->CurrentItem(&item)))
    return call.Return(Failed("CustomDataHandler.CDName: function DM::CreateIterator::CurrentItem failed! HRESULT = ", hr));
  // GetName delivers two values, and only the second is used as the item's name.
  IP<DM::ICVVar> ignored, name;
  if (FAILED(hr = item->GetName(&ignored, &name)))
    return call.Return(Failed("CustomDataHandler.CDName: function DM::CreateIterator::GetName failed! HRESULT = ", hr));
  const OLECHAR* text = nullptr;
  if (FAILED(hr = name->GetAsString(&text)))
    return call.Return(Failed("CustomDataHandler.CDName: function DM::ICVVar::GetAsString failed! HRESULT = ", hr));
  // A null text still counts as success and leaves itemName empty, as it was cleared at the start.
  if (text) itemName = text;
  return call.Return(S_OK);
}

}  // namespace CustomDataHandler
