// A fixed table from 64-bit keys to the positions of the items they were made of: open
// addressing over a power of two of slots, the slot from a multiplication and a shift (no
// division), linear probing. Keys may repeat; a lookup visits each item of its key until the
// caller's test accepts one.
#pragma once

#include <cstdint>
#include <vector>

namespace tav::typelib {

class FlatIndex {
 public:
  // Item i has keys[i].
  explicit FlatIndex(const std::vector<uint64_t>& keys = {}) {
    size_t size = 2;
    while (size < keys.size() * 2) size *= 2;
    slots_.assign(size, Slot{});
    shift_ = 64;
    for (size_t s = size; s > 1; s /= 2) --shift_;
    for (size_t i = 0; i < keys.size(); ++i) {
      size_t at = Home(keys[i]);
      while (slots_[at].item != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = Slot{keys[i], static_cast<uint32_t>(i + 1)};
    }
  }

  // The first item of the key that accept(item) takes, or -1.
  template <class Accept>
  int Find(uint64_t key, Accept&& accept) const {
    for (size_t at = Home(key);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      if (slot.item == 0) return -1;
      if (slot.key == key && accept(static_cast<int>(slot.item - 1))) return static_cast<int>(slot.item - 1);
    }
  }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t item = 0;  // position + 1; 0 for an empty slot
  };

  size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }

  std::vector<Slot> slots_;  // at least one empty slot, so that every probe ends
  unsigned shift_ = 63;
};

}  // namespace tav::typelib
