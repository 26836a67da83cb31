// The application library (libPellwick.so): its notify handler, a process-wide list of
// callbacks through which the user-interface components of the environment send requests
// to the program that hosts them. Help requests are the one kind there is:
//
//   CNotifyHandler::GetInstance().Add(&OnNotify, reinterpret_cast<uint64_t>(this));
//   pellwick::HelpRequest request{5000, {}, window, pellwick::kTopicHelp, {}, 5120};
//   CNotifyHandler::GetInstance().Notify(pellwick::kHelpNotify, &request);
//   CNotifyHandler::GetInstance().Remove(&OnNotify);
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"

#define PELLWICK_API __attribute__((visibility("default")))

namespace pellwick {

// Notification codes.
inline constexpr uint64_t kHelpNotify = 0;

// Kinds of help request.
inline constexpr int32_t kTopicHelp = 15;
inline constexpr int32_t kContextHelp = 16;
inline constexpr int32_t kContextHelpAlt = 17;

// One {control number, help number} pair of a component's context-help table; the table
// ends with a control number 0.
struct HelpPair {
  int32_t control;
  int32_t help;
};

// The record of a help request (little-endian, 8-byte alignment).
struct HelpRequest {
  int32_t caller;      // code of the component asking
  int32_t padding1;
  HWND window;         // the dialog or control
  int32_t kind;        // kTopicHelp, kContextHelp or kContextHelpAlt
  int32_t padding2;
  uint64_t item;       // topic help: topic number (low 32 bits); context help: address of a HelpPair table
};
static_assert(sizeof(HelpRequest) == 32 && offsetof(HelpRequest, window) == 8 &&
              offsetof(HelpRequest, kind) == 16 && offsetof(HelpRequest, item) == 24);

}  // namespace pellwick

// A callback: the notification code, the owner value given to Add, the notification's data.
typedef void (*PELLWICK_NOTIFY_CALLBACK)(uint64_t code, uint64_t owner, void* data);

class PELLWICK_API CNotifyHandler {
 public:
  static CNotifyHandler& GetInstance();

  // Registers callback with its owner value; a callback already registered keeps its place
  // and takes the new owner. E_INVALIDARG for a null callback.
  HRESULT Add(PELLWICK_NOTIFY_CALLBACK callback, uint64_t owner);
  // Unregisters callback: S_OK, or S_FALSE when it was not registered. Waits until calls of
  // it running on other threads have returned (a Remove from inside such a call does not
  // wait for that one), so the owner may be destroyed afterwards.
  HRESULT Remove(PELLWICK_NOTIFY_CALLBACK callback);
  // Calls every registered callback in registration order on the calling thread; answers
  // how many were called.
  int Notify(uint64_t code, void* data);

  CNotifyHandler(const CNotifyHandler&) = delete;
  CNotifyHandler& operator=(const CNotifyHandler&) = delete;

 private:
  CNotifyHandler();
  ~CNotifyHandler();
  struct State;
  State* m_state;
};
