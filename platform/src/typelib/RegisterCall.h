// A vtable call whose arguments all travel in registers under the x86-64 System V
// convention (at most 6 integers and pointers, at most 8 floating-point values, and an
// integer result or none) goes through one fixed function-pointer type instead of libffi:
// integer and floating-point arguments take their registers in their own orders, whatever
// their interleaving, so each argument is loaded into its slot as the convention wants it
// (integers extended to 64 bits, a float in the low half of its register) and the slots
// not used are zero. Everything else keeps the libffi call.
#pragma once

#include <ffi.h>

#include <cstdint>
#include <vector>

namespace tav::typelib {

class RegisterCall {
 public:
  // Prepares the call for the argument types (the interface pointer first) and the result
  // type; Usable() is false when they do not all fit, or on another architecture.
  RegisterCall(const std::vector<ffi_type*>& args, const ffi_type* result);

  bool Usable() const { return usable_; }

  // Calls fn: values[i] points at argument i; the result register's 8 bytes go to
  // *returned (an integer result in its low bytes, as libffi leaves it).
  void Call(void* fn, void* const* values, void* returned) const;

 private:
  static constexpr int kIntRegisters = 6;
  static constexpr int kRealRegisters = 8;
  enum class Load : uint8_t { kS8, kU8, kS16, kU16, kS32, kU32, k64, kF32, kF64 };
  struct Arg {
    Load load;
    uint8_t reg;  // the index among the integer or the floating-point registers
  };

  Arg args_[kIntRegisters + kRealRegisters] = {};
  uint8_t count_ = 0;
  bool usable_ = false;
};

}  // namespace tav::typelib
