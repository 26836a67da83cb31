// Reading a library back through ITypeLib and ITypeInfo, refusing bad files, and
// registration.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Copies each char into one UTF-16 unit without decoding it. That is exact for ASCII only, so the
// paths and names passed in must be ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The empty braces are the end-of-stream iterator, so the whole file is read, byte for byte. A
// file that cannot be opened gives an empty vector, not an error; the size check in
// MalformedFilesAreRefused would show that.
std::vector<char> ReadBytes(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// A private folder for files a test writes.
class TempDir {
 public:
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array, not a
  // pointer to a literal.
  TempDir() {
    char name[] = "/tmp/typelib-test-XXXXXX";
    path_ = mkdtemp(name);
  }
  // Removes the folder with whatever the test left in it. The quotes keep the path a single shell
  // word; it comes from the fixed pattern above, so it holds no quote itself.
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The stream is a temporary, so it is flushed and closed at the end of its own statement. The
// returned path can therefore go straight into LoadTypeLib, as the callers do.
std::string Write(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Touches every description a library hands out.
void WalkLibrary(ITypeLib* lib) {
  // An ASSERT_ macro returns from this function only: a failure is recorded, but the calling test
  // goes on. Damaged files that still load are walked here too, so a library that loads must be
  // able to describe each of its types and members.
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(i, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    for (UINT f = 0; f < attr->cFuncs; ++f) {
      FUNCDESC* fd = nullptr;
      ASSERT_EQ(info->GetFuncDesc(f, &fd), S_OK);
      // Room for the member's name followed by its parameters, eight in all. Only the first
      // `count` entries are filled, and only those are freed below; count starts at zero so that
      // there is nothing to free if GetNames sets nothing.
      BSTR names[8];
      UINT count = 0;
      info->GetNames(fd->memid, names, 8, &count);
      // Looking a name up prepares the calls of every member (their shapes and records).
      MEMBERID id = 0;
      // The result is ignored on purpose: the call is made for the work it sets off, and a name
      // from a damaged file may well not be found.
      if (count > 0) info->GetIDsOfNames(&names[0], 1, &id);
      for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
      info->ReleaseFuncDesc(fd);
    }
    for (UINT v = 0; v < attr->cVars; ++v) {
      VARDESC* vd = nullptr;
      ASSERT_EQ(info->GetVarDesc(v, &vd), S_OK);
      info->ReleaseVarDesc(vd);
    }
    for (UINT m = 0; m < attr->cImplTypes; ++m) {
      HREFTYPE href = 0;
      ITypeInfo* ref = nullptr;
      // A reference may lead to a type that cannot be resolved, so failure is accepted here,
      // unlike for the descriptions above. Only a resolved type has a reference to release.
      if (info->GetRefTypeOfImplType(m, &href) == S_OK && info->GetRefTypeInfo(href, &ref) == S_OK) ref->Release();
    }
    IRecordInfo* record = nullptr;
    // The kind is tested first, so record information is requested for records alone.
    if (attr->typekind == TKIND_RECORD && GetRecordInfoFromTypeInfo(info, &record) == S_OK) {
      // Creating, copying and destroying an instance makes the library act on the record's size
      // and field offsets instead of merely reporting them. The copy is an instance of its own and
      // needs its own RecordDestroy.
      void* r = record->RecordCreate();
      void* copy = nullptr;
      record->RecordCreateCopy(r, &copy);
      record->RecordDestroy(copy);
      record->RecordDestroy(r);
      record->Release();
    }
    // The attributes go back last because the loops and the record test above read their counts
    // and kind from them.
    info->ReleaseTypeAttr(attr);
    info->Release();
  }
}

// Each test owns one reference to the library, taken in SetUp and dropped in TearDown. Whatever
// Info returns carries a reference that the test itself must release.
class TypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override { lib_ = LoadWidgetLib(); }
  void TearDown() override { lib_->Release(); }
  ITypeInfo* Info(REFGUID guid) { return TypeInfoOf(lib_, guid); }
  ITypeLib* lib_ = nullptr;
};

TEST_F(TypeLibTest, TypesAndKindsReadBack) {
  struct Expected {
    const char16_t* name;
    TYPEKIND kind;
  };
  // Row i is compared with type index i, so the order matters. The row count is asserted before
  // the loop, which keeps a library with fewer types from being read past its end.
  const Expected expected[] = {
      {u"IWidget", TKIND_DISPATCH}, {u"COLOUR", TKIND_ENUM},          {u"POINT2", TKIND_RECORD},
      {u"MIXED", TKIND_RECORD},     {u"ITEM", TKIND_RECORD},           {u"TRACK", TKIND_RECORD},
      {u"IWidget2", TKIND_DISPATCH},
      {u"DWidgetEvents", TKIND_DISPATCH}, {u"LIMITS", TKIND_MODULE},   {u"Widget", TKIND_COCLASS},
  };
  ASSERT_EQ(lib_->GetTypeInfoCount(), std::size(expected));
  for (UINT i = 0; i < std::size(expected); ++i) {
    TYPEKIND kind;
    BSTR name = nullptr;
    ASSERT_EQ(lib_->GetTypeInfoType(i, &kind), S_OK);
    ASSERT_EQ(lib_->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), expected[i].name);
    EXPECT_EQ(kind, expected[i].kind) << i;
    SysFreeString(name);
  }
  TYPEKIND kind;
  // Ten types have the indexes 0 to 9, so 10 is the first one past the end.
  EXPECT_EQ(lib_->GetTypeInfoType(10, &kind), TYPE_E_ELEMENTNOTFOUND);

  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_WidgetLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 2);
  EXPECT_EQ(attr->lcid, 0x409u);
  EXPECT_EQ(attr->syskind, SYS_WIN64);
  lib_->ReleaseTLibAttr(attr);
  BSTR name = nullptr, doc = nullptr;
  // Index -1 asks for the name and description of the library itself instead of one of its types.
  ASSERT_EQ(lib_->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), u"WidgetLib");
  EXPECT_EQ(Text(doc), u"Widget test library");
  SysFreeString(name);
  SysFreeString(doc);

  // The second load returns the same pointer but adds a reference, so it needs a Release of its
  // own; TearDown still drops the first.
  ITypeLib* again = LoadWidgetLib();
  EXPECT_EQ(again, lib_);  // cached by path
  again->Release();
  WalkLibrary(lib_);
}

// A dual interface has two descriptions. The dispatch view lists inherited members together with
// its own and shows results as return types; the vtable view lists only its own functions, with
// slot offsets and the result as a pointer parameter.
TEST_F(TypeLibTest, DualInterfaceHasDispatchAndVtableViews) {
  ITypeInfo* disp = Info(IID_IWidget2);
  TYPEATTR* attr = nullptr;
  disp->GetTypeAttr(&attr);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_EQ(attr->cFuncs, 24);  // IWidget's 20, Extra, Label, Blend and Spill
  disp->ReleaseTypeAttr(attr);

  // Name (get) as a dispatch client sees it: no parameters, a BSTR result.
  FUNCDESC* fd = nullptr;
  // Inherited members come first in the dispatch view, so function 0 of IWidget2 is IWidget's
  // first one.
  ASSERT_EQ(disp->GetFuncDesc(0, &fd), S_OK);
  EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
  EXPECT_EQ(fd->cParams, 0);
  EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_BSTR);
  disp->ReleaseFuncDesc(fd);

  HREFTYPE href = 0;
  ITypeInfo* vtbl = nullptr;
  // Index -1 is reserved for stepping from the dispatch view of a dual interface to its vtable
  // view. The parameter is unsigned, hence the cast.
  ASSERT_EQ(disp->GetRefTypeOfImplType(static_cast<UINT>(-1), &href), S_OK);
  ASSERT_EQ(disp->GetRefTypeInfo(href, &vtbl), S_OK);
  vtbl->GetTypeAttr(&attr);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  // Only Extra, Label, Blend and Spill count here, while the table size on the next line covers
  // inherited slots as well: 3 of IUnknown, 4 of IDispatch, 20 of IWidget and these 4 make 31
  // slots of 8 bytes, or 248.
  EXPECT_EQ(attr->cFuncs, 4);
  EXPECT_EQ(attr->cbSizeVft, (7 + 20 + 4) * 8);
  vtbl->ReleaseTypeAttr(attr);
  ASSERT_EQ(vtbl->GetFuncDesc(0, &fd), S_OK);
  // The first own function follows the 27 inherited slots, so it sits at byte 216.
  EXPECT_EQ(fd->oVft, (7 + 20) * 8);
  EXPECT_EQ(fd->funckind, FUNC_PUREVIRTUAL);
  // The result that the dispatch view shows as a return type is here a real parameter: a pointer
  // marked both out and retval.
  ASSERT_EQ(fd->cParams, 1);
  EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_PTR);
  EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  vtbl->ReleaseFuncDesc(fd);

  // The base of the vtable view is IWidget's vtable view, whose base is IDispatch.
  ITypeInfo* base = nullptr;
  // In the vtable view, index 0 leads to the direct base. Each step yields a new type information
  // with its own reference, so the chain ends in four releases.
  ASSERT_EQ(vtbl->GetRefTypeOfImplType(0, &href), S_OK);
  ASSERT_EQ(vtbl->GetRefTypeInfo(href, &base), S_OK);
  base->GetTypeAttr(&attr);
  EXPECT_EQ(attr->guid, IID_IWidget);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  base->ReleaseTypeAttr(attr);
  ITypeInfo* dispatch = nullptr;
  ASSERT_EQ(base->GetRefTypeOfImplType(0, &href), S_OK);
  ASSERT_EQ(base->GetRefTypeInfo(href, &dispatch), S_OK);
  dispatch->GetTypeAttr(&attr);
  EXPECT_EQ(attr->guid, IID_IDispatch);
  dispatch->ReleaseTypeAttr(attr);
  dispatch->Release();
  base->Release();
  vtbl->Release();
  disp->Release();
}

TEST_F(TypeLibTest, ParametersNamesDefaultsAndDocumentation) {
  ITypeInfo* info = Info(IID_IWidget);
  BSTR names[6];
  UINT count = 0;
  ASSERT_EQ(info->GetNames(4, names, 6, &count), S_OK);
  ASSERT_EQ(count, 4u);  // Add, a, b, c: the retval is the result in the dispatch view
  EXPECT_EQ(Text(names[0]), u"Add");
  EXPECT_EQ(Text(names[3]), u"c");
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);

  FUNCDESC* fd = nullptr;
  // GetFuncDesc takes a function index, while GetNames above took a member id. The get and put of
  // Name, Count and Colour are functions 0 to 5, and each pair shares one id, so Add has index 6
  // but id 4.
  ASSERT_EQ(info->GetFuncDesc(6, &fd), S_OK);  // Add
  ASSERT_EQ(fd->memid, 4);
  // Both references point into the function description, so ReleaseFuncDesc has to wait until the
  // last check on them.
  const PARAMDESC& b = fd->lprgelemdescParam[1].paramdesc;
  const PARAMDESC& c = fd->lprgelemdescParam[2].paramdesc;
  EXPECT_EQ(b.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  // PARAMFLAG_FHASDEFAULT, checked just above, is what makes pparamdescex meaningful; the default
  // is held there as a VARIANT.
  EXPECT_EQ(b.pparamdescex->varDefaultValue.vt, VT_I4);
  EXPECT_EQ(b.pparamdescex->varDefaultValue.lVal, 10);
  // A default of an enum type is stored as the plain number, while the parameter's type stays a
  // reference to the enum.
  EXPECT_EQ(c.pparamdescex->varDefaultValue.lVal, COLOUR_GREEN);
  EXPECT_EQ(fd->lprgelemdescParam[2].tdesc.vt, VT_USERDEFINED);
  info->ReleaseFuncDesc(fd);

  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(4, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(doc), u"a + b + c");
  SysFreeString(name);
  SysFreeString(doc);
  // An id that no member has is an error, not an empty name.
  EXPECT_EQ(info->GetDocumentation(12345, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
  info->Release();
}

TEST_F(TypeLibTest, EnumsRecordsModulesAndCoclasses) {
  ITypeInfo* colour = Info(tav::MakeGuid("0A840829-BFA0-4E99-B992-952DB4506487"));
  // The expected values come from the header's enum, in order of declaration, so this also checks
  // that header and library agree.
  const LONG values[] = {COLOUR_RED, COLOUR_GREEN, COLOUR_ULTRA};
  for (UINT i = 0; i < 3; ++i) {
    VARDESC* vd = nullptr;
    ASSERT_EQ(colour->GetVarDesc(i, &vd), S_OK);
    EXPECT_EQ(vd->varkind, VAR_CONST);
    // lpvarValue shares a union with the field offset oInst and may be read only when the kind is
    // VAR_CONST.
    EXPECT_EQ(vd->lpvarValue->lVal, values[i]);
    colour->ReleaseVarDesc(vd);
  }
  colour->Release();

  // The record layout of the library is the header's.
  ITypeInfo* item = Info(tav::MakeGuid("C3CE5D6F-740C-4DF4-A524-B28659EA4998"));
  TYPEATTR* attr = nullptr;
  item->GetTypeAttr(&attr);
  EXPECT_EQ(attr->cbSizeInstance, sizeof(ITEM));
  // Compiled code and the library must agree on every offset. Widget::MakeItems, for one, fills
  // ITEMs by the header's layout inside an array made from the library's record information; a
  // difference would put strings and pointers in the wrong fields.
  const ULONG offsets[] = {offsetof(ITEM, Name), offsetof(ITEM, Value), offsetof(ITEM, Tags), offsetof(ITEM, Flag),
                           offsetof(ITEM, Where), offsetof(ITEM, Owner), offsetof(ITEM, Weight)};
  ASSERT_EQ(attr->cVars, std::size(offsets));
  for (UINT i = 0; i < attr->cVars; ++i) {
    VARDESC* vd = nullptr;
    item->GetVarDesc(i, &vd);
    EXPECT_EQ(vd->oInst, offsets[i]) << i;
    item->ReleaseVarDesc(vd);
  }
  item->ReleaseTypeAttr(attr);
  item->Release();

  ITypeInfo* limits = Info(tav::MakeGuid("3B9FF707-900B-4728-BBBD-18561BB8159B"));
  VARDESC* vd = nullptr;
  ASSERT_EQ(limits->GetVarDesc(0, &vd), S_OK);
  EXPECT_EQ(vd->lpvarValue->lVal, MAXCOUNT);
  limits->ReleaseVarDesc(vd);
  ASSERT_EQ(limits->GetVarDesc(1, &vd), S_OK);
  // A string constant keeps its declared type, VT_LPSTR, but its value is held as a BSTR.
  EXPECT_EQ(vd->elemdescVar.tdesc.vt, VT_LPSTR);
  EXPECT_EQ(Text(vd->lpvarValue->bstrVal), u"widget");
  limits->ReleaseVarDesc(vd);
  limits->Release();

  ITypeInfo* coclass = Info(CLSID_Widget);
  // Read together with targets: entry i of both arrays describes implemented interface i. IWidget2
  // is the default interface, IWidget has no flags, and DWidgetEvents is the default source, the
  // interface through which events go out.
  const INT flags[] = {IMPLTYPEFLAG_FDEFAULT, 0, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE};
  const GUID targets[] = {IID_IWidget2, IID_IWidget, DIID_DWidgetEvents};
  for (UINT i = 0; i < 3; ++i) {
    // Zero is a valid answer here, so f starts at -1 to show up a call that succeeds without
    // setting it.
    INT f = -1;
    HREFTYPE href = 0;
    ITypeInfo* target = nullptr;
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &f), S_OK);
    EXPECT_EQ(f, flags[i]);
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &href), S_OK);
    ASSERT_EQ(coclass->GetRefTypeInfo(href, &target), S_OK);
    target->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, targets[i]);
    target->ReleaseTypeAttr(attr);
    target->Release();
  }
  coclass->Release();
}

TEST_F(TypeLibTest, NamesAreFoundWithoutRegardToCase) {
  // The buffer must be writable, because FindName replaces the text with the library's own
  // spelling: "add" comes back as "Add".
  OLECHAR buffer[] = u"add";
  ITypeInfo* found[2] = {};
  MEMBERID ids[2] = {};
  // In: the room in both arrays, 2. Out: the number of matches, 1, though IWidget2 inherits Add as
  // well. Only found[0] then holds a reference to release.
  USHORT count = 2;
  ASSERT_EQ(lib_->FindName(buffer, 0, found, ids, &count), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(std::u16string(buffer), u"Add");
  found[0]->Release();

  // IsName looks at members too, here an enum constant typed in the wrong case.
  OLECHAR member[] = u"colour_green";
  BOOL isName = FALSE;
  EXPECT_EQ(lib_->IsName(member, 0, &isName), S_OK);
  EXPECT_TRUE(isName);
  OLECHAR missing[] = u"nothing";
  // An absent name is a normal answer, S_OK with FALSE, whereas the unknown GUID below is an
  // error.
  EXPECT_EQ(lib_->IsName(missing, 0, &isName), S_OK);
  EXPECT_FALSE(isName);
  ITypeInfo* none = nullptr;
  EXPECT_EQ(lib_->GetTypeInfoOfGuid(tav::MakeGuid("00000000-1111-2222-3333-444444444444"), &none),
            TYPE_E_ELEMENTNOTFOUND);
}

TEST(TypeLibFile, MalformedFilesAreRefused) {
  TempDir dir;
  const std::vector<char> good = ReadBytes(TAV_WIDGET_TLB);
  // The cuts below take up to 128 bytes from the start, so a shorter file would put the end
  // iterator out of range.
  ASSERT_GT(good.size(), 128u);
  ITypeLib* lib = nullptr;
  // Two kinds of refusal are told apart: a file that is absent or is not a type library cannot be
  // loaded, while a type library that has been cut short is in an invalid state.
  EXPECT_EQ(LoadTypeLib(Wide(dir.File("absent.tlb")).c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(Wide(Write(dir.File("text.tlb"), {'h', 'e', 'l', 'l', 'o'})).c_str(), &lib),
            TYPE_E_CANTLOADLIBRARY);
  // The cuts run from 8 bytes to one byte short of the whole, so even a single missing byte must
  // be noticed. Writing size_t{...} gives all entries the one type the list needs.
  for (size_t size : {size_t{8}, size_t{64}, size_t{127}, size_t{128}, good.size() / 2, good.size() - 1}) {
    SCOPED_TRACE(size);
    const std::string path = Write(dir.File("cut" + std::to_string(size) + ".tlb"), {good.begin(), good.begin() + size});
    EXPECT_EQ(LoadTypeLib(Wide(path).c_str(), &lib), TYPE_E_INVALIDSTATE);
    // The pointer has been null since it was declared, and a refused load must not leave anything
    // in it.
    EXPECT_EQ(lib, nullptr);
  }
}

TEST(TypeLibFile, CorruptBytesAreNeverReadOutOfBounds) {
  TempDir dir;
  const std::vector<char> good = ReadBytes(TAV_WIDGET_TLB);
  // Each byte in turn inverted: the load either succeeds with a usable library or fails
  // cleanly (AddressSanitizer reports any read out of bounds).
  for (size_t i = 0; i < good.size(); ++i) {
    // A fresh copy each time, so exactly one byte differs from the good file.
    std::vector<char> bad = good;
    bad[i] = static_cast<char>(~bad[i]);
    // Libraries are cached by path, so each case gets a file name of its own; a repeated name
    // could bring back the library of an earlier case.
    const std::string path = Write(dir.File("flip" + std::to_string(i) + ".tlb"), bad);
    ITypeLib* lib = nullptr;
    const HRESULT hr = LoadTypeLib(Wide(path).c_str(), &lib);
    if (SUCCEEDED(hr)) {
      // A changed byte may lie in a place that does not stop the load, such as the text of a name.
      // The descriptions are then read in full, because some data is used only at that point.
      WalkLibrary(lib);
      lib->Release();
    } else {
      EXPECT_TRUE(hr == TYPE_E_INVALIDSTATE || hr == TYPE_E_CANTLOADLIBRARY) << i;
    }
    // Removed at once, so the folder never holds one file for every byte of the library.
    unlink(path.c_str());
  }
}

TEST(TypeLibFile, CorruptWordsAreNeverReadOutOfBounds) {
  TempDir dir;
  const std::vector<char> good = ReadBytes(TAV_WIDGET_TLB);
  // Each aligned 32-bit word in turn set to values that sit on the edges of counts, indexes
  // and offsets: zero, one, the file size, the sign bit, all ones.
  const uint32_t size = static_cast<uint32_t>(good.size());
  // The size is the first offset past the end and size - 1 the last one inside. The largest values
  // also try sums that wrap: 0xFFFFFFFF + 4 is 3 in 32 bits, which would slip through a plain
  // comparison with the size.
  const uint32_t values[] = {0, 1, size, size - 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  // Stops before a word that would run past the end: in a file of 10 bytes, the words at 0 and 4
  // are changed. The byte test above covers any tail.
  for (size_t at = 0; at + 4 <= good.size(); at += 4) {
    for (uint32_t value : values) {
      std::vector<char> bad = good;
      std::memcpy(bad.data() + at, &value, sizeof value);
      // Seven files are made for each offset, so the name needs the value as well as the offset to
      // be unique.
      const std::string path = Write(dir.File("word" + std::to_string(at) + "-" + std::to_string(value) + ".tlb"), bad);
      ITypeLib* lib = nullptr;
      const HRESULT hr = LoadTypeLib(Wide(path).c_str(), &lib);
      if (SUCCEEDED(hr)) {
        WalkLibrary(lib);
        lib->Release();
      } else {
        EXPECT_TRUE(hr == TYPE_E_INVALIDSTATE || hr == TYPE_E_CANTLOADLIBRARY) << at << " " << value;
      }
      unlink(path.c_str());
    }
  }
}

TEST(TypeLibRegistry, RegisterLoadAndUnregister) {
  TempDir dir;
  // Gives the registry a place in the test's own folder; it must be set before the first registry
  // call below.
  setenv("TAVRELIX_REGISTRY", dir.File("registry").c_str(), 1);
  ITypeLib* lib = LoadWidgetLib();
  const std::u16string path = Wide(TAV_WIDGET_TLB);
  ASSERT_EQ(RegisterTypeLib(lib, path.c_str(), nullptr), S_OK);

  // Reads one string below HKEY_CLASSES_ROOT; a null name means the key's default value. Failure
  // becomes the text "<missing>", so presence and absence are both checked by a plain comparison.
  // The size passed is in bytes, not characters: 1024 for the 512 units.
  auto value = [](const std::u16string& key, const char16_t* name = nullptr) {
    OLECHAR text[512] = {};
    DWORD bytes = sizeof text;
    const LONG rc = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes);
    return rc == ERROR_SUCCESS ? std::u16string(text) : std::u16string(u"<missing>");
  };
  const std::u16string libKey = u"TypeLib\\{BD3DF264-E578-4584-88D4-10A4C98DDC83}\\1.2";
  EXPECT_EQ(value(libKey), u"Widget test library");
  EXPECT_EQ(value(libKey + u"\\0\\win64"), path);
  EXPECT_EQ(value(libKey + u"\\FLAGS"), u"0");
  const std::u16string widgetKey = u"Interface\\{399DBFCA-CEBF-455B-9C04-B692A52B3E7E}";
  EXPECT_EQ(value(widgetKey), u"IWidget");
  EXPECT_EQ(value(widgetKey + u"\\ProxyStubClsid32"), u"{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(value(widgetKey + u"\\TypeLib"), u"{BD3DF264-E578-4584-88D4-10A4C98DDC83}");
  EXPECT_EQ(value(widgetKey + u"\\TypeLib", u"Version"), u"1.2");
  EXPECT_EQ(value(u"Interface\\{0E33E475-DD90-4E08-9784-D61587EF3C63}\\ProxyStubClsid32"),
            u"{00020420-0000-0000-C000-000000000046}");

  ITypeLib* registered = nullptr;
  // Version 1.0 is requested and the registered 1.2 answers: the major version must match and the
  // minor must be at least the one requested. So 1.3 and 2.0 fail below. The pointer equals lib
  // because the registered path is already loaded.
  ASSERT_EQ(LoadRegTypeLib(LIBID_WidgetLib, 1, 0, 0x409, &registered), S_OK);
  EXPECT_EQ(registered, lib);
  registered->Release();
  EXPECT_EQ(LoadRegTypeLib(LIBID_WidgetLib, 1, 3, 0, &registered), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(LIBID_WidgetLib, 2, 0, 0, &registered), TYPE_E_LIBNOTREGISTERED);

  IRecordInfo* record = nullptr;
  // The library is found through its registration here, so this has to come before
  // UnRegisterTypeLib.
  ASSERT_EQ(GetRecordInfoFromGuids(LIBID_WidgetLib, 1, 2, 0, tav::MakeGuid("994BA801-309E-4E15-AE7F-22425B4CDA01"),
                                   &record),
            S_OK);
  ULONG size = 0;
  record->GetSize(&size);
  EXPECT_EQ(size, sizeof(POINT2));
  record->Release();

  // Takes away the library's key and the keys of its interfaces. The loaded library is not
  // affected and is still released at the end.
  ASSERT_EQ(UnRegisterTypeLib(LIBID_WidgetLib, 1, 2, 0, SYS_WIN64), S_OK);
  EXPECT_EQ(value(libKey), u"<missing>");
  EXPECT_EQ(value(widgetKey), u"<missing>");
  EXPECT_EQ(LoadRegTypeLib(LIBID_WidgetLib, 1, 0, 0, &registered), TYPE_E_LIBNOTREGISTERED);
  // Nothing is left to remove the second time, and that is reported as a failure.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_WidgetLib, 1, 2, 0, SYS_WIN64), TYPE_E_REGISTRYACCESS);
  lib->Release();
}

}  // namespace
