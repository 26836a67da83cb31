// Hub events: named events raised by a sender, carrying named values, delivered to the event
// handlers registered with an environment's event manager.
#pragma once

#include "CVMap.h"

namespace DM {

// One raised event: its sender and name, and its named values (ICVVar), which handlers read
// and may write back.
struct _IDMEvent : IUnknown {
  STDMETHOD(GetSender)(const char** sender) = 0;                      // 3
  STDMETHOD(GetName)(const char** name) = 0;                          // 4
  // The value of that name (the event's own value, not a copy); DM_E_PARAMNOTFOUND if absent.
  STDMETHOD(GetParam)(const char* name, IP<ICVVar>* value) = 0;       // 5
  // The value of that name for writing, created empty when absent.
  STDMETHOD(GetParamForWrite)(const char* name, IP<ICVVar>* value) = 0;  // 6
  STDMETHOD(GetParamCount)(LONG* count) = 0;                          // 7
  STDMETHOD(GetParamName)(LONG index, const char** name) = 0;         // 8
  // Adds one reference that belongs to the receiver of a posted window message carrying
  // the event, who releases it.
  STDMETHOD(KeepForPost)() = 0;                                       // 9
  // A new map of every named value (narrow-text keys, in the order the values were made);
  // its values are the event's own.
  STDMETHOD(GetParams)(IP<ICVC_Map>* values) = 0;                      // 10
};

// The handler interface that the hub calls. GetEventInfo hands out a row's names and address;
// the hub passes the address back to OnEvent for each event matching that row.
struct _IDMEventHandler : IUnknown {
  STDMETHOD(GetEventCount)(int* count) = 0;
  STDMETHOD(GetEventInfo)(int index, const char** sender, const char** event, void** row) = 0;
  STDMETHOD(OnEvent)(IP<_IDMEvent> event, const char* name, void* row) = 0;
};

// An environment's event manager. Handlers are registered by name; registration asks the
// handler for its rows at once. RaiseEvent delivers on the calling thread to every handler
// with a row for the event's (sender, name) pair. ReleaseEventHandler waits until deliveries
// already running for that handler have returned (unless called from inside one of them);
// nothing is delivered to it afterwards.
struct IDMEventManager : IUnknown {
  STDMETHOD(CreateEvent)(const char* sender, const char* name, IP<_IDMEvent>* event) = 0;  // 3
  STDMETHOD(RaiseEvent)(IP<_IDMEvent> event) = 0;                                          // 4
  STDMETHOD(IsRegistered)(const char* name) = 0;  // 5: S_OK or S_FALSE
  STDMETHOD(RegisterEventHandler)(const char* name, IP<_IDMEventHandler> handler) = 0;     // 6
  STDMETHOD(ReleaseEventHandler)(const char* name) = 0;                                    // 7
};

}  // namespace DM

TAV_INTERFACE_ID(DM::_IDMEvent, "5B0E3C12-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::_IDMEventHandler, "3FF00621-A4D1-4DA4-A781-CCC8EDD69AF5");
TAV_INTERFACE_ID(DM::IDMEventManager, "5B0E3C13-8A5F-4C7E-9D0B-2E61A4C7F301");
