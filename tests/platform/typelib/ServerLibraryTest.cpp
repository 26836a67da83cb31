// The system's type library as built: read from libTavrelix.so's TYPELIB resource.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Tavrelix.h"
#include "platform.h"

namespace {

// Loads the type library embedded in the server module and compares it with the constants and
// interface identifiers the C++ headers declare, so that the two cannot drift apart unnoticed.
// Each test loads the library by the module's path, widened here one char at a time, which suits
// ASCII paths, and releases it at the end. Constants are gathered into a map by name, while
// members are looked up through GetIDsOfNames. The last test walks the whole library and uses the
// member names it finds there to build its own queries, both matching and near-miss.
std::u16string Wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// name -> value of the constants of the named type.
std::map<std::u16string, VARIANT> Constants(ITypeLib* lib, const char16_t* typeName) {
  std::map<std::u16string, VARIANT> out;
  OLECHAR name[64];
  // FindName takes a writable buffer, so the literal is copied, with its terminator; a type name
  // may have at most 63 characters.
  std::char_traits<char16_t>::copy(name, typeName, std::char_traits<char16_t>::length(typeName) + 1);
  ITypeInfo* info = nullptr;
  MEMBERID id = 0;
  // On input this is the room for matches, on output the number found.
  USHORT found = 1;
  EXPECT_EQ(lib->FindName(name, 0, &info, &id, &found), S_OK);
  EXPECT_EQ(found, 1);
  // Without a match there is no type info to read; the empty map then makes the callers' count
  // checks fail.
  if (found != 1) return out;
  TYPEATTR* attr = nullptr;
  info->GetTypeAttr(&attr);
  for (UINT i = 0; i < attr->cVars; ++i) {
    VARDESC* vd = nullptr;
    info->GetVarDesc(i, &vd);
    BSTR member = nullptr;
    UINT n = 0;
    info->GetNames(vd->memid, &member, 1, &n);
    // A plain struct copy of the VARIANT, which outlives ReleaseVarDesc only because the constants
    // read here are integers held inline. A string constant would leave a pointer to memory owned
    // by the description.
    out[std::u16string(member, SysStringLen(member))] = *vd->lpvarValue;
    SysFreeString(member);
    info->ReleaseVarDesc(vd);
  }
  info->ReleaseTypeAttr(attr);
  info->Release();
  return out;
}

TEST(ServerLibrary, LoadsFromTheModuleAndAnswersItsConstants) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(Wide(TAV_SERVER_MODULE).c_str(), &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_Tavrelix);
  EXPECT_EQ(attr->wMajorVerNum, 9);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->lcid, 0x409u);
  lib->ReleaseTLibAttr(attr);

  const auto version = Constants(lib, u"TAVRELIXVERSION");
  // Checked first because at() throws on a missing key, whereas this reports an ordinary test
  // failure.
  ASSERT_EQ(version.count(u"TAVRELIXLIB_VERSION_MAJOR"), 1u);
  EXPECT_EQ(version.at(u"TAVRELIXLIB_VERSION_MAJOR").vt, VT_UI2);
  EXPECT_EQ(version.at(u"TAVRELIXLIB_VERSION_MAJOR").uiVal, TAVRELIXLIB_VERSION_MAJOR);
  EXPECT_EQ(version.at(u"TAVRELIXLIB_VERSION_MINOR").uiVal, TAVRELIXLIB_VERSION_MINOR);
  EXPECT_EQ(TAVRELIXLIB_VERSION_MAJOR, 9);

  const auto codes = Constants(lib, u"RECERR");
  const std::pair<const char16_t*, LONG> expected[] = {
      {u"REC_OK", REC_OK},
      {u"TAVR_E_ENGINEINITFAILED", TAVR_E_ENGINEINITFAILED},
      {u"TAVR_W_ZONEINVALID", TAVR_W_ZONEINVALID},
      {u"API_MODULELOAD_ERR", API_MODULELOAD_ERR},
      {u"API_MODULEENTRY_ERR", API_MODULEENTRY_ERR},
      {u"SPL_NOINIT_ERR", SPL_NOINIT_ERR},
      {u"STSMN_NOTFOUND_ERR", STSMN_NOTFOUND_ERR},
      {u"DOCUMENT_ZOP_NEEDOCR_ERR", DOCUMENT_ZOP_NEEDOCR_ERR},
      {u"WORKFLOW_START_ERR", WORKFLOW_START_ERR},
      {u"WORKFLOW_PARAMNOTFOUND_ERR", WORKFLOW_PARAMNOTFOUND_ERR},
  };
  for (const auto& [name, value] : expected) {
    ASSERT_EQ(codes.count(name), 1u);
    EXPECT_EQ(codes.at(name).lVal, value);
  }
  // The error codes are signed, so the cast is needed to compare with an unsigned literal that has
  // the top bit set.
  EXPECT_EQ(static_cast<uint32_t>(TAVR_E_ENGINEINITFAILED), 0x8004C003u);
  // Both ends are included, so twelve consecutive values must each appear under some name in the
  // enumeration.
  for (uint32_t code = 0x8004DD01u; code <= 0x8004DD0Cu; ++code) {
    bool present = false;
    for (const auto& [name, v] : codes) present = present || static_cast<uint32_t>(v.lVal) == code;
    EXPECT_TRUE(present) << std::hex << code;
  }
  lib->Release();
}

// Both event interfaces give their members the same DISPIDs, so a sink of either kind
// tells the events apart by the same numbers.
TEST(ServerLibrary, BothEventInterfacesNumberTheirMembersAlike) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(Wide(TAV_SERVER_MODULE).c_str(), &lib), S_OK);
  for (const GUID* iid : {&IID_IEngineEvents, &DIID_DEngineEvents}) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(*iid, &info), S_OK);
    const std::pair<const char16_t*, MEMBERID> members[] = {{u"ModuleStateChange", 1}, {u"Help", 2}};
    for (const auto& [member, expected] : members) {
      OLECHAR name[32];
      // GetIDsOfNames takes non-const strings, hence the local copy; the longer name needs 18 of
      // the 32 characters with its terminator.
      std::char_traits<char16_t>::copy(name, member, std::char_traits<char16_t>::length(member) + 1);
      LPOLESTR names[] = {name};
      MEMBERID id = 0;
      ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
      EXPECT_EQ(id, expected) << tav::ToUtf8(member);
    }
    info->Release();
  }
  lib->Release();
}

// Every member of every interface of a large library (names of all lengths, many alike but
// for a few letters) is found by its name in any case and wherever the caller's text lies in
// memory; a name one letter longer, or with one letter changed in the middle, is not found
// unless a member has it.
TEST(ServerLibrary, EveryMemberIsFoundByItsNameInAnyCaseAndNoOtherName) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(Wide(TAV_SERVER_MODULE).c_str(), &lib), S_OK);
  // Flipping bit 0x20 switches the case of an ASCII letter, as 'a' 0x61 becomes 'A' 0x41; other
  // characters are left alone.
  auto folded = [](std::u16string text, bool upper) {
    for (char16_t& c : text)
      if (upper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z')) c = static_cast<char16_t>(c ^ 0x20);
    return text;
  };
  size_t checked = 0;
  for (UINT t = 0; t < lib->GetTypeInfoCount(); ++t) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(t, &info), S_OK);
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    // Other kinds of type leave the name set empty, so the lookup loops do nothing and only the
    // releases below run.
    const bool dispatchable = attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH;
    // Stored in lower case, so the set answers case-insensitive questions, and accessors sharing
    // one property name count once.
    std::set<std::u16string> names;
    for (UINT f = 0; dispatchable && f < attr->cFuncs; ++f) {
      FUNCDESC* fd = nullptr;
      info->GetFuncDesc(f, &fd);
      BSTR name = nullptr;
      UINT n = 0;
      info->GetNames(fd->memid, &name, 1, &n);
      names.insert(folded(std::u16string(name, SysStringLen(name)), false));
      SysFreeString(name);
      info->ReleaseFuncDesc(fd);
    }
    for (const std::u16string& name : names) {
      std::u16string middle = name;  // alike at both ends, so alike in the lookup's key
      // Swapping in 'q', or 'z' where a 'q' already stands, guarantees a real change. Names of
      // eight characters or fewer stay as they are and are simply looked up again.
      if (middle.size() > 8) middle[middle.size() / 2] = middle[middle.size() / 2] == u'q' ? u'z' : u'q';
      for (const std::u16string& asked : {name, folded(name, true), name + u"q", middle}) {
        for (size_t offset = 0; offset < 4; ++offset) {  // the text at each alignment
          // The filler shifts the text by 0 to 3 characters, so it starts 0, 2, 4 or 6 bytes into
          // the buffer.
          std::vector<OLECHAR> buffer(offset, u'x');
          buffer.insert(buffer.end(), asked.begin(), asked.end());
          buffer.push_back(0);
          LPOLESTR text[] = {buffer.data() + offset};
          MEMBERID id = 0;
          const HRESULT hr = info->GetIDsOfNames(text, 1, &id);
          SCOPED_TRACE(tav::ToUtf8(asked));
          // The altered names may happen to equal another member's, so the set decides which
          // outcome is expected.
          if (names.count(folded(asked, false)) == 0) {
            EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
            continue;
          }
          ASSERT_EQ(hr, S_OK);
          BSTR found = nullptr;
          UINT n = 0;
          // Turning the identifier back into a name shows that it belongs to the member asked for,
          // not merely that some identifier was returned.
          ASSERT_EQ(info->GetNames(id, &found, 1, &n), S_OK);
          EXPECT_EQ(folded(std::u16string(found, SysStringLen(found)), false), folded(asked, false));
          SysFreeString(found);
          ++checked;
        }
      }
    }
    info->ReleaseTypeAttr(attr);
    info->Release();
  }
  // Guards against passing with nothing tested. Each distinct name adds at least 8 checks, two
  // spellings at four offsets.
  EXPECT_GT(checked, 1000u);
  lib->Release();
}

}  // namespace
