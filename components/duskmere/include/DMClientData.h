// Client data: the named byte streams a hub document or page keeps for its clients, stored
// with the document file. Items are addressed by a category key (six characters, e.g.
// "TAVRGD") and an item name; both are wide text compared exactly.
#pragma once

#include "CVMap.h"

namespace DM {

// The stored form of a data-container map, answered by QueryInterface on every Corvane map.
// Stored form: little-endian "CVM1", entry count, then per entry key type, key, value type,
// value (values of type object are not stored).
struct IDMClientDataMap : IUnknown {
  STDMETHOD(Save)(IP<ICVVar>* bytes) = 0;                  // 3: a new bytes value
  // Adds the entries of a stored form, replacing the values of keys present.
  // HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for a malformed form (the map is then unchanged).
  STDMETHOD(Load)(const BYTE* data, ULONG size) = 0;       // 4
};

// One item: a byte stream with a read/write position that starts at 0.
struct IDMClientData : IUnknown {
  // value receives the item's category key, name its name (wide text).
  STDMETHOD(GetName)(IP<ICVVar>* value, IP<ICVVar>* name) = 0;             // 3
  // Wide text "<working file>|<key>_<name>".
  STDMETHOD(GetFullPath)(IP<ICVVar>* path) = 0;                            // 4
  STDMETHOD(GetSize)(ULONGLONG* size) = 0;                                 // 5
  // Cuts or extends (with zeros) the stream to size; the position moves to 0.
  STDMETHOD(SetSize)(ULONGLONG size) = 0;                                  // 6
  // Reads up to size bytes from the position on.
  STDMETHOD(Read)(void* buffer, ULONG size, ULONG* read) = 0;              // 7
  // Writes at the position, extending the stream.
  STDMETHOD(Write)(const void* data, ULONG size, ULONG* written) = 0;      // 8
  // Map forms: the whole item is the map's stored form. Write replaces the item's bytes;
  // Read adds the stored entries to the map through its persistence face.
  STDMETHOD(Write)(IP<ICVC_Map> map) = 0;                                  // 9
  STDMETHOD(Read)(IDMClientDataMap* map) = 0;                              // 10
  // The same map forms as the pages side calls them.
  HRESULT WriteMap(IP<IDMClientDataMap> map);
  HRESULT ReadMap(IP<IDMClientDataMap> map) { return Read(map.get()); }
};

// Walks the items of one category in the order they were made.
struct IDMClientDataIterator : IUnknown {
  STDMETHOD(First)() = 0;                                        // 3
  STDMETHOD(Next)() = 0;                                         // 4
  STDMETHOD(IsDone)(LONG* done) = 0;                             // 5: non-zero past the last
  STDMETHOD(CurrentItem)(IP<IDMClientData>* item) = 0;           // 6: DISP_E_BADINDEX when done
};

// The client data of one owner (a hub document or a hub page).
struct IDMClientDatas : IUnknown {
  STDMETHOD(Count)(const OLECHAR* key, LONG* count) = 0;                                   // 3
  STDMETHOD(CreateIterator)(const OLECHAR* key, IP<IDMClientDataIterator>* iterator, LONG flags) = 0;  // 4
  // The item, made empty when missing.
  STDMETHOD(Add)(const OLECHAR* key, const OLECHAR* name, IP<IDMClientData>* item) = 0;   // 5
  // A missing item: a document's client data answers S_FALSE and no item, a page's
  // DISP_E_BADINDEX (what each owner's callers expect).
  STDMETHOD(Get)(const OLECHAR* key, const OLECHAR* name, IP<IDMClientData>* item) = 0;   // 6
  // removed (may be null) receives the removed item; a missing item gives DISP_E_BADINDEX.
  STDMETHOD(Remove)(const OLECHAR* key, const OLECHAR* name, IUnknown** removed) = 0;     // 7
};

}  // namespace DM

TAV_INTERFACE_ID(DM::IDMClientDataMap, "3548C994-559F-4EA1-92D8-B9FDD522131B");
TAV_INTERFACE_ID(DM::IDMClientData, "5B0E3C20-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMClientDataIterator, "5B0E3C21-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMClientDatas, "5B0E3C22-8A5F-4C7E-9D0B-2E61A4C7F301");

namespace DM {
// The pages side hands the persistence face of a map; the item stores the map behind it.
inline HRESULT IDMClientData::WriteMap(IP<IDMClientDataMap> map) {
  IP<ICVC_Map> whole;
  whole = static_cast<IUnknown*>(map.get());
  if (!whole) return E_INVALIDARG;
  return Write(whole);
}
}  // namespace DM
