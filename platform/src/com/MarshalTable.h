// The process-wide table behind standard in-process marshalling: marshalled data names an
// entry, and the entry holds the object until the data is unmarshalled (normal marshalling)
// or released (table-strong marshalling).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "com/Apartment.h"
#include "com/StaChannel.h"
#include "tav/interfaces.h"

namespace tav::com {

struct MarshalEntry {
  IID iid;
  DWORD flags;
  // An object of a single-threaded apartment is held through a stub of that apartment...
  std::shared_ptr<StaChannel> sta;
  ULONGLONG stub = 0;
  // ...any other by a counted reference on the marshalled interface.
  IUnknown* object = nullptr;
  // The interface is reached through IDispatch, so another apartment gets a proxy.
  bool dispatch = false;

  // Gives up the entry's reference.
  void Release() const;
};

class MarshalTable {
 public:
  static MarshalTable& Instance();

  ULONGLONG Add(MarshalEntry entry);
  // The entry for unmarshalling, with a reference of its own for the caller to release: a
  // normal entry leaves the table (its reference passes over), a table-strong one stays.
  // Nothing when the entry is unknown or its apartment has ended.
  std::optional<MarshalEntry> Use(ULONGLONG id);
  // Removes the entry; its reference passes to the caller.
  std::optional<MarshalEntry> Remove(ULONGLONG id);
  // Empties the table, releasing every reference (at the process's last CoUninitialize).
  void ReleaseAll();

 private:
  std::mutex mutex_;
  std::unordered_map<ULONGLONG, MarshalEntry> entries_;
  ULONGLONG next_ = 0;
};

}  // namespace tav::com
