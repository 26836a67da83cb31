// What the end-to-end road tests share: pages drawn with text and written as image files in
// a folder of the test's own, the engine's converters by name, and the text the hub holds
// as a page's letters.
#pragma once

#include <leptonica/allheaders.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DMZones.h"
#include "PagesClient.h"
#include "QuenbaseTestSupport.h"

namespace road_test {

using namespace pages_test;
using quenbase_test::OwnedPix;
using quenbase_test::TextPage;

// A BSTR of a UTF-8 text, freed with the holder.
class Bstr {
 public:
  explicit Bstr(const std::string& text) : m_text(SysAllocString(tav::ToUtf16(text).c_str())) {}
  ~Bstr() { SysFreeString(m_text); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return m_text; }

 private:
  BSTR m_text;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The hub page of a page object (empty when it cannot be had).
inline DM::IP<DM::IDMPage> HubPageOf(IPage* page) {
  DM::IP<DM::IDMPage> hubPage;
  _IPrivatePage* face = Query<_IPrivatePage>(page, IID__IPrivatePage);
  IUnknown* unknown = nullptr;
  if (face && SUCCEEDED(face->get_PAGEPtr(&unknown))) {
    hubPage = unknown;
    unknown->Release();
  }
  if (face) face->Release();
  return hubPage;
}

// The letters the hub holds for a page, in reading order (empty when it cannot be had).
inline std::vector<DM::DMLetterInfo> HubLetters(IPage* page) {
  std::vector<DM::DMLetterInfo> infos;
  DM::IP<DM::IDMPage> hubPage = HubPageOf(page);
  if (!hubPage) return infos;
  const DM::DMLetterScope scope{0, -1, -1, -1};
  DM::IP<DM::ICVVector> letters;
  LONG count = 0;
  if (FAILED(hubPage->GetLetters(&scope, &letters)) || !letters || FAILED(letters->Count(&count))) return infos;
  for (LONG i = 0; i < count; ++i) {
    DM::IP<DM::ICVVar> value;
    IUnknown* object = nullptr;
    if (FAILED(letters->Item(i, &value, 0)) || FAILED(value->GetAsObject(&object))) continue;
    DM::IP<DM::IDMLetter> letter;
    letter = object;
    object->Release();
    const DM::DMLetterInfo* info = nullptr;
    if (letter && SUCCEEDED(letter->GetInfo(&info))) infos.push_back(*info);
  }
  return infos;
}

// The letters the hub holds for a page, as text: lines end with a line feed.
inline std::string LettersOf(IPage* page) {
  std::string text;
  for (const DM::DMLetterInfo& info : HubLetters(page)) {
    text += tav::ToUtf8(std::u16string(1, static_cast<char16_t>(info.code)));
    if (info.dataBits & 2) text += "\n";  // end of line
  }
  return text;
}

class RoadTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrelix_road_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    png = File("page.png");
    tiff = File("pages.tif");
    OwnedPix first = TextPage({kFirstLine});
    ASSERT_EQ(pixWrite(png.c_str(), first.get(), IFF_PNG), 0);
    OwnedPix second = TextPage({kSecondLine});
    OwnedPix third = TextPage({kThirdLine});
    ASSERT_EQ(pixWriteTiff(tiff.c_str(), second.get(), IFF_TIFF_G4, "w"), 0);
    ASSERT_EQ(pixWriteTiff(tiff.c_str(), third.get(), IFF_TIFF_G4, "a"), 0);
    ASSERT_EQ(engine->get_Converters(&converters), S_OK);
  }
  void TearDown() override {
    if (converters) converters->Release();
    PagesTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string File(const std::string& name) const { return (std::filesystem::path(folder) / name).string(); }

  IConverter* Converter(const OLECHAR* name) {
    IConverter* converter = nullptr;
    VARIANT key = Text(name);
    EXPECT_EQ(converters->get_Item(key, &converter), S_OK);
    VariantClear(&key);
    return converter;
  }
  HRESULT Load(const std::string& file, LONG position = -1, IPage** first = nullptr) {
    IPage* page = nullptr;
    const HRESULT hr = document->LoadImage(Bstr(file), position, -1, &page);
    if (first) {
      *first = page;
    } else if (page) {
      page->Release();
    }
    return hr;
  }
  LONG PageCount(IDocument* of = nullptr) {
    IPages* list = pages;
    if (of) {
      EXPECT_EQ(of->get_Pages(&list), S_OK);
    }
    LONG count = -1;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    if (of) list->Release();
    return count;
  }

  static constexpr const char* kFirstLine = "THE QUICK BROWN FOX";
  static constexpr const char* kSecondLine = "JUMPS OVER THE DOG";
  static constexpr const char* kThirdLine = "SECOND PAGE";
  std::string folder, png, tiff;
  IConverters* converters = nullptr;
};

}  // namespace road_test
