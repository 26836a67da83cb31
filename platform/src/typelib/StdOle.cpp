// The standard library: the types a library's interfaces derive from, and IStream (with
// its base), which members may name. Their order is the order of the references to them
// (kStdHref + index), the one idlc writes.
#include "LibData.h"

namespace tav::typelib {

namespace {

TypeData Interface(const GUID& iid, const char16_t* name, WORD vft) {
  TypeData t{};
  t.guid = iid;
  t.name = name;
  t.kind = TKIND_INTERFACE;
  t.flags = TYPEFLAG_FRESTRICTED;
  t.alignment = 8;
  t.size = 8;
  t.vft = vft;
  return t;
}

}  // namespace

LibData StandardLibData() {
  LibData lib{};
  lib.guid = tav::MakeGuid("00020430-0000-0000-C000-000000000046");
  lib.syskind = SYS_WIN64;
  lib.majorVersion = 2;
  lib.name = u"stdole";
  lib.doc = u"OLE Automation";
  lib.types.push_back(Interface(IID_IUnknown, u"IUnknown", 3 * 8));
  lib.types.push_back(Interface(IID_IDispatch, u"IDispatch", 7 * 8));
  lib.types[1].flags |= TYPEFLAG_FDISPATCHABLE;
  lib.types[1].impls.push_back({0, 0});
  lib.types.push_back(Interface(IID_ISequentialStream, u"ISequentialStream", 5 * 8));
  lib.types[2].impls.push_back({0, 0});
  lib.types.push_back(Interface(IID_IStream, u"IStream", 14 * 8));
  lib.types[3].impls.push_back({2, 0});
  return lib;
}

}  // namespace tav::typelib
