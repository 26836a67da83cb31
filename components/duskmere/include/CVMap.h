// The data container's collections: a vector of values (ICVVector) and a map from key values
// to values (ICVC_Map) walked with an iterator (ICVIter). All are made by the component
// service with CLSID_Corvane and the interface's identifier.
#pragma once

#include "CVVar.h"

namespace DM {

// An ordered list of values. Item past the end answers DISP_E_BADINDEX.
struct ICVVector : IUnknown {
  STDMETHOD(Count)(LONG* count) = 0;                               // 3
  STDMETHOD(Item)(LONG index, IP<ICVVar>* value, LONG flags) = 0;   // 4: the held value itself
  STDMETHOD(Add)(IP<ICVVar> value, LONG flags) = 0;                 // 5: holds value (flags unused)
  STDMETHOD(RemoveAll)() = 0;                                       // 6
};

// A position in a map: on an entry, or past the last one (the end).
struct ICVIter : IUnknown {
  // S_OK when moved onto the next entry or the end, S_FALSE when already at the end.
  STDMETHOD(Next)() = 0;                                            // 3
  // S_OK when moved back onto the previous entry (from the end: the last one), S_FALSE on the
  // first entry or in an empty map.
  STDMETHOD(Prev)() = 0;                                            // 4
  // S_OK (0) on an entry, S_FALSE (non-zero) at the end.
  STDMETHOD(IsEnd)() = 0;                                           // 5
  STDMETHOD(GetName)(IP<ICVVar>* key) = 0;                          // 6: a copy of the key
  STDMETHOD(GetValue)(IP<ICVVar>* value) = 0;                       // 7: the held value itself
  // At the end, GetName, GetValue and GetCurrent answer DISP_E_BADINDEX.
  HRESULT GetKey(IP<ICVVar>* key) { return GetName(key); }          // the pages side's name
  HRESULT GetCurrent(IP<ICVVar>* value) { return GetValue(value); }
};

// A map from keys to values, walked in the order the keys were first inserted. A key is a
// value: an integer, narrow text, wide text (compared exactly, case-sensitive) or any value
// (equal when of the same type with equal content). An iterator stays valid while the map
// changes; an entry removed under it moves it to the end.
struct ICVC_Map : IUnknown {
  STDMETHOD(GetCount)(LONG* count) = 0;                                              // 3
  // At the first entry: S_OK, or S_FALSE (at the end) for an empty map.
  STDMETHOD(GetIterator)(IP<ICVIter>* iterator) = 0;                                 // 4
  // At the end; Prev steps onto the last entry.
  STDMETHOD(GetEnd)(IP<ICVIter>* iterator) = 0;                                      // 5
  // At the entry of key, with its value (either output may be null); DISP_E_BADINDEX when
  // the map has no such key.
  STDMETHOD(Find)(IP<ICVVar> key, IP<ICVIter>* iterator, IP<ICVVar>* value = nullptr) = 0;     // 6
  STDMETHOD(Find)(LONG key, IP<ICVIter>* iterator, IP<ICVVar>* value = nullptr) = 0;           // 7
  STDMETHOD(Find)(const char* key, IP<ICVIter>* iterator, IP<ICVVar>* value = nullptr) = 0;    // 8
  STDMETHOD(Find)(const OLECHAR* key, IP<ICVIter>* iterator, IP<ICVVar>* value = nullptr) = 0;  // 9
  // Adds the entry, or with replace non-zero replaces the value of a key present
  // (HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) otherwise). The value is held itself (hold is unused); the key copied.
  STDMETHOD(InsertAt)(IP<ICVVar> key, IP<ICVVar> value, LONG replace, LONG hold) = 0;  // 10
  STDMETHOD(InsertAt)(LONG key, IP<ICVVar> value, LONG replace, LONG hold) = 0;        // 11
  STDMETHOD(InsertAt)(const char* key, IP<ICVVar> value, LONG replace, LONG hold) = 0;  // 12
  STDMETHOD(InsertAt)(const OLECHAR* key, IP<ICVVar> value, LONG replace, LONG hold) = 0;  // 13
  // DISP_E_BADINDEX when the map has no such key.
  STDMETHOD(RemoveAt)(IP<ICVVar> key) = 0;                                           // 14
  STDMETHOD(RemoveAt)(LONG key) = 0;                                                 // 15
  STDMETHOD(RemoveAt)(const char* key) = 0;                                          // 16
  STDMETHOD(RemoveAll)() = 0;                                                        // 17

  // The names the pages and workflow sides use for the same operations.
  HRESULT Count(LONG* count) { return GetCount(count); }
  HRESULT CreateIterator(IP<ICVIter>* iterator) { return GetIterator(iterator); }
  HRESULT Insert(IP<ICVVar> key, IP<ICVVar> value, bool replace, bool hold) {
    return InsertAt(key, value, replace ? 1 : 0, hold ? 1 : 0);
  }
  HRESULT Remove(IP<ICVVar> key) { return RemoveAt(key); }
};

}  // namespace DM

TAV_INTERFACE_ID(DM::ICVVector, "75C5A4B3-B4B9-4B08-81F5-820F4843DBB5");
TAV_INTERFACE_ID(DM::ICVIter, "5B0E3C17-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::ICVC_Map, "5B0E3C16-8A5F-4C7E-9D0B-2E61A4C7F301");

namespace DM {
inline constexpr IID IID_CVC_Map = IidOf<ICVC_Map>();
inline constexpr IID IID_CVVector = IidOf<ICVVector>();
}  // namespace DM
