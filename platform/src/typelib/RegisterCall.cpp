/*
 * Calls a function without building a libffi call, when its arguments all fit in System V x86-64
 * registers. The constructor assigns each argument a load kind and a register once per signature;
 * Call then fills both register sets from the values and calls through one fixed function type.
 * usable_ turns true only if the whole signature fits, and Call does not test it.
 */
#include "RegisterCall.h"

#include <cstring>

namespace tav::typelib {

namespace {

#if defined(__x86_64__) && !defined(_WIN32)
constexpr bool kSystemV = true;
#else
constexpr bool kSystemV = false;
#endif

using Function = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, double, double, double,
                              double, double, double, double, double);

}  // namespace

RegisterCall::RegisterCall(const std::vector<ffi_type*>& args, const ffi_type* result) {
  if (!kSystemV || args.size() > kIntRegisters + kRealRegisters) return;
  // Real results come back in a vector register, which the uint64_t return type of Function would
  // not read, so they are refused.
  const bool integerResult = result == &ffi_type_void || result == &ffi_type_pointer || result == &ffi_type_sint8 ||
                             result == &ffi_type_uint8 || result == &ffi_type_sint16 || result == &ffi_type_uint16 ||
                             result == &ffi_type_sint32 || result == &ffi_type_uint32 || result == &ffi_type_sint64 ||
                             result == &ffi_type_uint64;
  if (!integerResult) return;
  uint8_t ints = 0, reals = 0;
  for (const ffi_type* t : args) {
    Load load;
    if (t == &ffi_type_sint8) load = Load::kS8;
    else if (t == &ffi_type_uint8) load = Load::kU8;
    else if (t == &ffi_type_sint16) load = Load::kS16;
    else if (t == &ffi_type_uint16) load = Load::kU16;
    else if (t == &ffi_type_sint32) load = Load::kS32;
    else if (t == &ffi_type_uint32) load = Load::kU32;
    else if (t == &ffi_type_sint64 || t == &ffi_type_uint64 || t == &ffi_type_pointer) load = Load::k64;
    else if (t == &ffi_type_float) load = Load::kF32;
    else if (t == &ffi_type_double) load = Load::kF64;
    else return;  // a structure passed by value
    const bool real = load == Load::kF32 || load == Load::kF64;
    uint8_t& used = real ? reals : ints;
    // A further argument of this class would go on the stack, which Function cannot express, even
    // if the other class has registers left.
    if (used == (real ? kRealRegisters : kIntRegisters)) return;
    // The two classes are numbered apart: (int32, double, pointer) takes integer register 0, real
    // register 0, integer register 1.
    args_[count_++] = Arg{load, used++};
  }
  usable_ = true;
}

// A call through a type other than the callee's own, which the convention makes exact.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
void RegisterCall::Call(void* fn, void* const* values, void* returned) const {
  uint64_t ints[kIntRegisters] = {};
  double reals[kRealRegisters] = {};
  for (uint8_t i = 0; i < count_; ++i) {
    const void* v = values[i];
    const Load load = args_[i].load;
    if (load == Load::kF32 || load == Load::kF64) {  // numbered among the real registers
      // A float's four bytes go unconverted into the low half of the slot, where the callee reads
      // them; widening to double would change the bits.
      std::memcpy(&reals[args_[i].reg], v, load == Load::kF32 ? sizeof(float) : sizeof(double));
      continue;
    }
    uint64_t& slot = ints[args_[i].reg];
    switch (load) {
      // Signed types widen through int64_t to copy the sign: int8 -1 fills all 64 bits, while
      // uint8 255 stays 0xFF.
      case Load::kS8: slot = static_cast<uint64_t>(int64_t{*static_cast<const int8_t*>(v)}); break;
      case Load::kU8: slot = *static_cast<const uint8_t*>(v); break;
      case Load::kS16: slot = static_cast<uint64_t>(int64_t{*static_cast<const int16_t*>(v)}); break;
      case Load::kU16: slot = *static_cast<const uint16_t*>(v); break;
      case Load::kS32: slot = static_cast<uint64_t>(int64_t{*static_cast<const int32_t*>(v)}); break;
      case Load::kU32: slot = *static_cast<const uint32_t*>(v); break;
      case Load::k64: std::memcpy(&slot, v, sizeof slot); break;
      case Load::kF32:
      case Load::kF64: break;
    }
  }
  const uint64_t value = reinterpret_cast<Function>(fn)(ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], reals[0],
                                                        reals[1], reals[2], reals[3], reals[4], reals[5], reals[6],
                                                        reals[7]);
  // Eight bytes are written whatever the result type, void included, so `returned` must have room
  // for them.
  std::memcpy(returned, &value, sizeof value);
}

}  // namespace tav::typelib
