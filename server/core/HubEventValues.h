// Reading the named values of a hub event: integers with a default for a value that is
// absent or unreadable, and vectors of integers.
#pragma once

#include "CVMap.h"
#include "HubPtr.h"

namespace tav::hub {

// The event's value name, or an empty pointer.
inline DM::IP<DM::ICVVar> EventValue(const DM::IP<DM::_IDMEvent>& event, const char* name) {
  DM::IP<DM::ICVVar> value;
  if (!event || FAILED(event->GetParam(name, &value))) value.clear();
  return value;
}

inline LONG EventLong(const DM::IP<DM::_IDMEvent>& event, const char* name, LONG preset) {
  DM::IP<DM::ICVVar> value = EventValue(event, name);
  LONG read = preset;
  if (!value || FAILED(value->GetAsLong(&read))) read = preset;
  return read;
}

// The object value name queried for T, or an empty pointer.
template <class T>
DM::IP<T> EventObject(const DM::IP<DM::_IDMEvent>& event, const char* name) {
  DM::IP<T> typed;
  DM::IP<DM::ICVVar> value = EventValue(event, name);
  IUnknown* object = nullptr;
  if (value && value->GetAsObject(&object) == S_OK && object) {
    typed = object;
    if (!typed) typed.clear();
  }
  if (object) object->Release();
  return typed;
}

// The length of the vector value name; false when it is absent, no vector, or its length
// cannot be read.
inline bool EventVector(const DM::IP<DM::_IDMEvent>& event, const char* name, DM::IP<DM::ICVVector>& vector,
                        LONG& count) {
  count = 0;
  vector = EventObject<DM::ICVVector>(event, name);
  return vector && SUCCEEDED(vector->Count(&count)) && count >= 0;
}

// Element i of vector as an integer; false when it cannot be read as one.
inline bool VectorLong(const DM::IP<DM::ICVVector>& vector, LONG i, LONG& number) {
  DM::IP<DM::ICVVar> item;
  return SUCCEEDED(vector->Item(i, &item, 0)) && item && SUCCEEDED(item->GetAsLong(&number));
}

}  // namespace tav::hub
