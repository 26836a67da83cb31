// One document used as a careless client would: its operations called from several threads
// of the multi-threaded apartment at once, a sink that drops the client's last reference
// while an operation runs, and a zone template whose zone holds text the file format cannot
// keep on one line; the saved document file, which holds the document's passwords.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "RoadClient.h"

namespace {

using namespace road_test;

class DocumentMisuse : public RoadTest {
 protected:
  // A file template of one user zone drawn on the first page.
  std::string ZoneTemplate(const OLECHAR* section = nullptr) {
    IPage* page = Item(0);
    IUserZones* zones = nullptr;
    EXPECT_EQ(page->get_UserZones(&zones), S_OK);
    IUserZone* zone = nullptr;
    EXPECT_EQ(zones->Add(WT_FLOW, -1, &zone), S_OK);
    EXPECT_EQ(zone->put_BoundingRect(TAVRRECT{10, 10, 300, 60}), S_OK);
    if (section) {
      BSTR text = SysAllocString(section);
      EXPECT_EQ(zone->put_UserDictSection(text), S_OK);
      SysFreeString(text);
    }
    const std::string file = File("zones.tpl");
    EXPECT_EQ(zones->SaveTemplate(Bstr(file), VARIANT_TRUE), S_OK);
    zone->Release();
    zones->Release();
    page->Release();
    return file;
  }
  LONG UserZoneCount(LONG index) {
    IPage* page = Item(index);
    IUserZones* zones = nullptr;
    EXPECT_EQ(page->get_UserZones(&zones), S_OK);
    LONG count = -1;
    zones->get_Count(&count);
    zones->Release();
    page->Release();
    return count;
  }
};

// Each of four threads applies the template again and again, and one operation of its own
// in between; operations that share the document's workflow parameters run one at a time.
TEST_F(DocumentMisuse, OperationsOnOneDocumentFromFourThreads) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(Load(png), S_OK);
  const std::string templateFile = ZoneTemplate();
  IConverter* text = Converter(u"Converters.Text.TXT");
  ASSERT_NE(text, nullptr);
  const std::vector<std::function<HRESULT()>> own = {
      [&] { return document->Recognize(Omitted()); },
      [&] {
        VARIANT name = Text(tav::ToUtf16(File("saved.tvd")).c_str());
        const HRESULT hr = document->Save(name);
        VariantClear(&name);
        return hr;
      },
      [&] { return document->ConvertResults(Bstr(File("out.txt")), text, Omitted()); },
      [&] { return document->ImagePreprocess(Omitted()); },
  };
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < own.size(); ++t) {
    threads.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int round = 0; round < 6; ++round) {
        if (document->ApplyZoneTemplate(Bstr(templateFile), VARIANT_FALSE, Omitted()) != S_OK) ++failures;
        if (round == 2 && own[t]() != S_OK) ++failures;
      }
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  text->Release();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(UserZoneCount(0), 1);
  EXPECT_EQ(UserZoneCount(1), 1);
}

// The client's only reference goes in CanContinue, between pages; the operation ends
// normally and the document goes with its end.
struct DroppingSink final : DocumentEventsSink {
  STDMETHODIMP CanContinue(IDocument*, LONG, VARIANT_BOOL*) override {
    ++asked;
    if (held) std::exchange(held, nullptr)->Release();
    return S_OK;
  }
  IDocument* held = nullptr;
  int asked = 0;
};

TEST_F(DocumentMisuse, ASinkThatDropsTheLastReferenceDuringAnOperation) {
  const std::vector<std::pair<const char*, std::function<HRESULT(IDocument*)>>> operations = {
      {"Recognize", [](IDocument* d) { return d->Recognize(Omitted()); }},
      {"ImagePreprocess", [](IDocument* d) { return d->ImagePreprocess(Omitted()); }},
  };
  for (const auto& [name, run] : operations) {
    IDocument* own = Add();
    ASSERT_NE(own, nullptr);
    IPage* page = nullptr;
    ASSERT_EQ(own->LoadImage(Bstr(tiff), -1, -1, &page), S_OK) << name;
    page->Release();
    DroppingSink sink;
    sink.held = own;
    Advise(own, &sink, IID_IDocumentEvents);  // the connection goes with the document
    EXPECT_EQ(run(own), S_OK) << name;
    EXPECT_GE(sink.asked, 1) << name;
    EXPECT_EQ(sink.held, nullptr) << name;
  }
  EXPECT_EQ(Count(), 1);  // the fixture's document alone
}

// A user-dictionary section with a line break and a quote survives the template file.
TEST_F(DocumentMisuse, AZoneTemplateKeepsASectionWithALineBreak) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(Load(png), S_OK);
  const std::u16string section = u"Names\nand \"places\"\r\\n";
  const std::string file = ZoneTemplate(section.c_str());
  ASSERT_EQ(document->ApplyZoneTemplate(Bstr(file), VARIANT_FALSE, Omitted()), S_OK);
  for (LONG index : {0, 1}) {
    IPage* page = Item(index);
    IUserZones* zones = nullptr;
    ASSERT_EQ(page->get_UserZones(&zones), S_OK);
    IUserZone* zone = nullptr;
    ASSERT_EQ(zones->get_Item(0, &zone), S_OK) << index;
    BSTR read = nullptr;
    EXPECT_EQ(zone->get_UserDictSection(&read), S_OK);
    EXPECT_EQ(std::u16string(read ? read : u""), section) << index;
    SysFreeString(read);
    zone->Release();
    zones->Release();
    page->Release();
  }
}

// Save writes through a new private file of its own beside the target: a file named as the
// target plus ".tmp" stays as it was, and the document file is the owner's alone.
TEST_F(DocumentMisuse, SaveLeavesOtherFilesAloneAndKeepsTheFilePrivate) {
  ASSERT_EQ(Load(png), S_OK);
  const std::string target = File("saved.tvd");
  std::ofstream(target + ".tmp") << "someone else's";
  std::ofstream(target) << "an older file";
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  const mode_t mask = umask(022);
  VARIANT name = Text(tav::ToUtf16(target).c_str());
  const HRESULT saved = document->Save(name);
  umask(mask);
  ASSERT_EQ(saved, S_OK);
  EXPECT_EQ(ReadFile(target + ".tmp"), "someone else's");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page.png", "pages.tif", "saved.tvd", "saved.tvd.tmp"}));
  // The file is a whole document.
  IDocument* other = Add();
  ASSERT_EQ(other->Open(Bstr(target)), S_OK);
  EXPECT_EQ(PageCount(other), 1);
  VariantClear(&name);
  other->Release();
}

}  // namespace
