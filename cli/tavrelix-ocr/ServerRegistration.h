// Registration of the server installed beside the program, in the user's registry file.
#pragma once

#include <string>

#include "platform.h"

namespace ocr {

class ServerRegistration {
 public:
  // The server module beside the program (the build folder) or in the library folder
  // next to its own (an installation); empty when neither exists.
  static std::string ModulePath();

  // Registered, with its module still where the registration says.
  static bool IsRegistered();

  // Calls the module's DllRegisterServer or DllUnregisterServer; error says why on failure.
  static HRESULT Register(bool unregister, std::string& error);
};

}  // namespace ocr
