// A second process for the tests: stores COUNT distinct keys PREFIX0.. in the store of
// "Maker"/"Shared" under $XDG_CONFIG_HOME, one call each. Exits 0 when every call succeeded.
#include <cstdlib>
#include <string>

#include "Brellham.h"

int main(int argc, char** argv) {
  if (argc != 3 || FAILED(CBrellham::Initialize(u"Maker", u"Shared"))) return 2;
  const int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = i;
    if (FAILED(CBrellham::Set(0, (std::string(argv[1]) + std::to_string(i)).c_str(), value))) return 3;
  }
  return 0;
}
