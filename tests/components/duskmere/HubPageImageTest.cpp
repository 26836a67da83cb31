// A hub page's image operations: what reaches the engine image, the events and what the
// change drops.
#include "HubFixture.h"
#include "Quenbase.h"

namespace hubtest {
namespace {

// Runs page operations on images made by the engine and reads size, depth and pixels back through
// engine calls. A test gets its page from NewPage, which also empties the recorder, so the events
// seen later come from the operation under test. Info goes from the page to its kernel page and on
// to the engine handle. The engine must be started before the fixture and stopped after it,
// because the pages hold engine images.
class HubPageImage : public HubTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(kRecInitW(u"Maker", u"Product"), quenbase::REC_OK);
    HubTest::SetUp();
    document = NewDocument(environment, 0);
    pages = PagesOf(document);
  }
  // The references go first, then the manager and the environments, and the engine last, since
  // images freed on the way still need it.
  void TearDown() override {
    pages = nullptr;
    document = nullptr;
    HubTest::TearDown();
    EXPECT_EQ(kRecQuit(), quenbase::REC_OK);
  }
  IP<DM::IDMPage> NewPage(int width, int height, WORD depth) {
    // The handle is not freed here: once inserted, the image belongs to the page.
    HIMG img = nullptr;
    EXPECT_EQ(kRecCreateImg(0, width, height, 300, 300, depth, &img), quenbase::REC_OK);
    IP<DM::IDMPage> page;
    EXPECT_EQ(pages->InsertImage(-1, img, &page, nullptr), S_OK);
    recorder.Take();
    return page;
  }
  // Asks for the handle anew on each call, so the answer holds even if an operation gave the page
  // another image.
  static IMG_INFO Info(IP<DM::IDMPage>& page) {
    IP<DM::IDMKernelPage> kernel;
    EXPECT_EQ(page->GetKernelPage(&kernel), S_OK);
    DM::HENGINEPAGE handle = nullptr;
    EXPECT_EQ(kernel->GetHPage(&handle), S_OK);
    IMG_INFO info{};
    EXPECT_EQ(kRecGetImgInfo(0, handle, quenbase::II_CURRENT, &info), quenbase::REC_OK);
    return info;
  }
  IP<DM::IDMDocument> document;
  IP<DM::IDMPages> pages;
};

TEST_F(HubPageImage, RotationCodesTurnThePictureAndReportTheChange) {
  IP<DM::IDMPage> page = NewPage(60, 20, 1);
  struct Case {
    LONG code;
    LONG width;
  };
  // The page is not reset between cases, so each width follows from the one before. From 60 by 20,
  // code 90 gives width 20, 180 keeps it, 270 brings back 60 and 181 keeps that; 182 gives 20, 183
  // gives 60 and 184 keeps it. Reordering the cases changes the expected widths.
  for (Case c : {Case{90, 20}, Case{180, 20}, Case{270, 60}, Case{181, 60}, Case{182, 20}, Case{183, 60},
                 Case{184, 60}}) {
    ASSERT_EQ(page->Rotate(c.code), S_OK) << c.code;
    EXPECT_EQ(Info(page).Width, c.width) << c.code;
  }
  std::vector<Seen> seen = recorder.Take();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().name, "PImageChanged");
  EXPECT_EQ(seen.back().Long("Index"), 0);
  // The refused codes lie below, between and just above the accepted ones, and none of them may
  // raise an event.
  for (LONG bad : {0L, 1L, 91L, 185L}) EXPECT_EQ(page->Rotate(bad), E_INVALIDARG) << bad;
  EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(HubPageImage, AreaOperationsReachTheEngineAndFailuresChangeNothing) {
  IP<DM::IDMPage> page = NewPage(40, 40, 1);
  RECT rect{0, 0, 10, 10};
  ASSERT_EQ(page->Invert(&rect), S_OK);
  ASSERT_EQ(page->Fill(nullptr, 0x0000FF, 2), S_OK);  // flexible: red makes it colour
  EXPECT_EQ(Info(page).BitsPerPixel, 24);
  EXPECT_EQ(page->Convert2BW(0, 50, 127, 0), S_OK);
  EXPECT_EQ(Info(page).BitsPerPixel, 1);
  EXPECT_EQ(page->Convert(8, 0), S_OK);
  EXPECT_EQ(Info(page).BitsPerPixel, 8);
  recorder.Take();
  // Lies wholly outside the 40 by 40 picture. The engine's own error code is expected back, cast
  // to HRESULT and not translated.
  RECT outside{100, 100, 120, 120};
  EXPECT_EQ(page->Invert(&outside), static_cast<HRESULT>(quenbase::API_PARAMETER_ERR));
  EXPECT_EQ(page->Erode(7), static_cast<HRESULT>(quenbase::API_PARAMETER_ERR));
  EXPECT_TRUE(recorder.Take().empty());
  IP<DM::IDMPage> empty;
  ASSERT_EQ(pages->InsertImage(-1, nullptr, &empty, nullptr), S_OK);
  EXPECT_EQ(empty->Despeckle(), E_FAIL);
  // A source page without an image gives E_FAIL, whereas a null source page gives E_INVALIDARG in
  // the next test.
  EXPECT_EQ(page->Copy(nullptr, nullptr, empty), E_FAIL);
}

TEST_F(HubPageImage, CopyAndMergeTakeAnotherPagesArea) {
  IP<DM::IDMPage> target = NewPage(40, 40, 8);
  IP<DM::IDMPage> source = NewPage(10, 10, 1);
  ASSERT_EQ(source->Invert(nullptr), S_OK);  // all black
  RECT corner{0, 0, 20, 20};
  ASSERT_EQ(target->Copy(&corner, nullptr, source), S_OK);
  // Source and target are the same page, so the black corner and the white rest must come out
  // unchanged.
  ASSERT_EQ(target->Merge(nullptr, nullptr, target, 0xFFFFFF), S_OK);  // itself, white left out
  EXPECT_EQ(target->Copy(&corner, nullptr, IP<DM::IDMPage>()), E_INVALIDARG);
  IP<DM::IDMKernelPage> kernel;
  ASSERT_EQ(target->GetKernelPage(&kernel), S_OK);
  DM::HENGINEPAGE handle = nullptr;
  kernel->GetHPage(&handle);
  // Right and bottom are exclusive, so each rectangle is one pixel: (5,5) lies inside the 20 by 20
  // corner and (30,30) outside it. With 8 bits per pixel the first byte of the block is that
  // pixel, 0 for black and 255 for white.
  RECT inside{5, 5, 6, 6}, beyond{30, 30, 31, 31};
  IMG_INFO info{};
  BYTE* block = nullptr;
  ASSERT_EQ(kRecGetImgArea(0, handle, quenbase::II_CURRENT, &inside, nullptr, &info, &block), quenbase::REC_OK);
  EXPECT_EQ(block[0], 0);
  kRecFree(block);
  ASSERT_EQ(kRecGetImgArea(0, handle, quenbase::II_CURRENT, &beyond, nullptr, &info, &block), quenbase::REC_OK);
  EXPECT_EQ(block[0], 255);
  kRecFree(block);
}

TEST_F(HubPageImage, PunchHolesAreFoundWithoutAChangeAndRemovedWithOne) {
  IP<DM::IDMPage> page = NewPage(200, 200, 1);
  RECT disc{10, 10, 30, 30};
  ASSERT_EQ(page->Fill(&disc, 0, 0), S_OK);  // a square fills its box: no hole
  recorder.Take();
  RECT* holes = nullptr;
  // Starts at -1 to show that the call writes the count even when it finds nothing.
  LONG count = -1;
  ASSERT_EQ(page->PunchHoles(nullptr, 0, &holes, &count, 1, 10, 40), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(holes, nullptr);
  EXPECT_TRUE(recorder.Take().empty());
  // With code 2 the same two parameters are input: one rectangle to remove. This counts as a
  // change and raises an event, unlike the search with code 1.
  RECT* given = &disc;
  count = 1;
  ASSERT_EQ(page->PunchHoles(nullptr, 0, &given, &count, 2, 0, 0), S_OK);
  EXPECT_EQ(recorder.Take().back().name, "PImageChanged");
  EXPECT_EQ(page->PunchHoles(nullptr, 0, &given, &count, 3, 0, 0), E_INVALIDARG);
  EXPECT_EQ(page->PunchHoles(nullptr, 0, nullptr, &count, 1, 0, 0), E_POINTER);
}

}  // namespace
}  // namespace hubtest
