// The calling thread's COM apartment, for the platform's own code.
#pragma once

#include <memory>

#include "tav/types.h"

namespace tav::com {

class StaChannel;

enum class ApartmentKind { None, Sta, Mta };

struct ApartmentId {
  ApartmentKind kind = ApartmentKind::None;
  DWORD threadId = 0;  // the thread of a single-threaded apartment, 0 otherwise
  bool operator==(const ApartmentId&) const = default;
};

// The apartment CoInitializeEx put the calling thread in (None before it or after the
// balancing CoUninitialize).
ApartmentId CurrentApartment();
// As CurrentApartment, except that a thread that has not initialised COM counts as a member
// of the multi-threaded apartment while that apartment exists.
ApartmentId EffectiveApartment();
// The calling thread's single-threaded apartment, null when it is not in one.
std::shared_ptr<StaChannel> CurrentStaChannel();

}  // namespace tav::com
