// The type-library reader: any bytes as a library file, loaded and walked through
// ITypeLib and ITypeInfo (attributes, functions, variables, names, documentation,
// implemented and referenced types, and name lookups).
#include <cstdint>
#include <string>

#include "FuzzFiles.h"

namespace {

// Loads the input as a type library and walks its types through ITypeLib and ITypeInfo, looking
// for crashes rather than checking answers. The entry point hands each type to WalkInfo, which
// calls Document for its functions, its variables and the type itself. Strings, descriptions and
// interfaces are given back as soon as they have been used, so leaks do not build up over many
// inputs.
void Document(ITypeInfo* info, MEMBERID id) {
  BSTR name = nullptr, doc = nullptr, help = nullptr;
  DWORD context = 0;
  info->GetDocumentation(id, &name, &doc, &context, &help);
  SysFreeString(name);
  SysFreeString(doc);
  SysFreeString(help);
  BSTR names[8] = {};
  UINT count = 0;
  if (SUCCEEDED(info->GetNames(id, names, 8, &count)))
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
}

void WalkInfo(ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return;
  // The counts come from the input, so the caps keep one input from taking too long.
  for (UINT i = 0; i < attr->cFuncs && i < 4096; ++i) {
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(i, &func))) continue;
    Document(info, func->memid);
    info->ReleaseFuncDesc(func);
  }
  for (UINT i = 0; i < attr->cVars && i < 4096; ++i) {
    VARDESC* var = nullptr;
    if (FAILED(info->GetVarDesc(i, &var))) continue;
    Document(info, var->memid);
    info->ReleaseVarDesc(var);
  }
  for (UINT i = 0; i < attr->cImplTypes && i < 64; ++i) {
    HREFTYPE ref = 0;
    ITypeInfo* other = nullptr;
    // Goes one level deep only, so types that refer to each other cannot loop.
    if (SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &other))) {
      TYPEATTR* otherAttr = nullptr;
      if (SUCCEEDED(other->GetTypeAttr(&otherAttr))) other->ReleaseTypeAttr(otherAttr);
      other->Release();
    }
  }
  Document(info, MEMBERID_NIL);
  OLECHAR probe[] = u"Value";
  LPOLESTR names[] = {probe};
  MEMBERID id = 0;
  info->GetIDsOfNames(names, 1, &id);
  info->ReleaseTypeAttr(attr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tav_fuzz::RemoveFolderAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tav_fuzz::WriteInput("library.tlb", data, size);
  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads the library without registering it.
  if (FAILED(LoadTypeLibEx(tav::ToUtf16(path).c_str(), REGKIND_NONE, &lib))) return 0;
  TLIBATTR* libAttr = nullptr;
  if (SUCCEEDED(lib->GetLibAttr(&libAttr))) lib->ReleaseTLibAttr(libAttr);
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count && i < 4096; ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &info))) continue;
    WalkInfo(info);
    info->Release();
  }
  // A writable array, since IsName may write the name back in the library's own spelling.
  OLECHAR probe[] = u"IWidget";
  BOOL found = FALSE;
  lib->IsName(probe, 0, &found);
  lib->Release();
  return 0;
}
