// Pages with real engine images: information, copies, the document file's stored variants
// and freeing with the page.
#include "DocumentFile.h"
#include "HubFixture.h"
#include "Quenbase.h"

namespace hubtest {
namespace {

class HubEngineImages : public HubTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(kRecInitW(u"Maker", u"Product"), quenbase::REC_OK);
    HubTest::SetUp();
  }
  void TearDown() override {
    HubTest::TearDown();
    EXPECT_EQ(kRecQuit(), quenbase::REC_OK);
  }
  static HIMG Blank(int width, int height, int dpi, WORD depth) {
    HIMG img = nullptr;
    EXPECT_EQ(kRecCreateImg(0, width, height, dpi, dpi, depth, &img), quenbase::REC_OK);
    return img;
  }
  static HPAGE HandleOf(IP<DM::IDMPage>& page) {
    IP<DM::IDMKernelPage> kernel;
    EXPECT_EQ(page->GetKernelPage(&kernel), S_OK);
    DM::HENGINEPAGE handle = nullptr;
    EXPECT_EQ(kernel->GetHPage(&handle), S_OK);
    return handle;
  }
};

TEST_F(HubEngineImages, PagesKeepTheirEngineImagesThroughCopiesAndTheDocumentFile) {
  IP<DM::IDMDocument> document = NewDocument(environment, 0);
  IP<DM::IDMPages> pages = PagesOf(document);
  IP<DM::IDMPage> bw, colour, copy;
  ASSERT_EQ(pages->InsertImage(-1, Blank(40, 30, 300, 1), &bw, nullptr), S_OK);
  ASSERT_EQ(pages->InsertImage(-1, Blank(24, 16, 200, 24), &colour, nullptr), S_OK);
  IP<DM::IDMImage> image;
  ASSERT_EQ(bw->GetImage(2, &image), S_OK);
  DM::DMImageInfo info{};
  image->GetInfo(&info);
  EXPECT_EQ(info.width, 40);
  EXPECT_EQ(info.height, 30);
  EXPECT_EQ(info.dpiX, 300);
  EXPECT_EQ(info.bitsPerPixel, 1);

  ASSERT_EQ(pages->Copy(3, pages, -1, 1), S_OK);
  pages->Item(2, &copy);
  HPAGE copied = HandleOf(copy);
  EXPECT_NE(copied, HandleOf(colour));
  IMG_INFO record{};
  ASSERT_EQ(kRecGetImgInfo(0, copied, quenbase::II_CURRENT, &record), quenbase::REC_OK);
  EXPECT_EQ(record.BitsPerPixel, 24);

  std::u16string path = tempFolder + u"engine.tdoc";
  ASSERT_EQ(duskmere::DocumentFile::Save(document.get(), path), S_OK);
  IP<DM::IDMDocument> opened;
  ASSERT_EQ(duskmere::DocumentFile::Open(manager, environment, 0, path, opened), S_OK);
  IP<DM::IDMPages> reopened = PagesOf(opened);
  IP<DM::IDMPage> page;
  ASSERT_EQ(reopened->Item(0, &page), S_OK);
  HPAGE loaded = HandleOf(page);
  ASSERT_TRUE(loaded);
  for (int variant : {quenbase::II_CURRENT, quenbase::II_ORIGINAL}) {
    ASSERT_EQ(kRecGetImgInfo(0, loaded, variant, &record), quenbase::REC_OK);
    EXPECT_EQ(record.Width, 40);
    EXPECT_EQ(record.DPIY, 300);
    EXPECT_EQ(record.BitsPerPixel, 1);  // stored as TIFF G4, read back as 1 bit per pixel
  }
  reopened->Item(1, &page);
  ASSERT_EQ(kRecGetImgInfo(0, HandleOf(page), quenbase::II_CURRENT, &record), quenbase::REC_OK);
  EXPECT_EQ(record.Width, 24);
  EXPECT_EQ(record.DPIX, 200);

  // The pages free their engine images when they go with their document.
  HPAGE gone = HandleOf(copy);
  document->Close(1);
  for (IP<DM::IDMPage>* p : {&bw, &colour, &copy, &page}) p->clear();
  pages.clear();
  document.clear();
  EXPECT_EQ(kRecFreeImg(gone), quenbase::API_PARAMETER_ERR);  // already freed
}

}  // namespace
}  // namespace hubtest
