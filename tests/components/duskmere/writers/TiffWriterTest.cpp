// "Multi-page TIFF": Leptonica reads each chosen page's image back unchanged.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include "OutputFolder.h"
#include "SampleDocument.h"

namespace writers_test {
namespace {

TEST(TiffWriter, WritesTheChosenPagesImagesInOrderAtTheirResolutionsAndSkipsPagesWithoutOne) {
  SampleDocument sample;
  OutputFolder folder;
  std::string target = folder.File("pages.tif");
  WriterOptions options;
  // The reverse of the document's order, so image i of the file must equal page 1 - i of the
  // sample.
  options.pages = {1, 0};
  WriteResult result = WriteWith("Converters.Image.TIFF", sample.View(), options, target);
  ASSERT_TRUE(result.Ok()) << result.message;
  Pixa* pages = pixaReadMultipageTiff(target.c_str());
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pixaGetCount(pages), 2);
  for (int i = 0; i < 2; ++i) {
    // L_CLONE returns a counted reference, which is released on its own before the Pixa is.
    Pix* read = pixaGetPix(pages, i, L_CLONE);
    l_int32 same = 0;
    const PageView& page = sample.View().pages[static_cast<size_t>(1 - i)];
    // Compares the pixels but not the resolution, hence the separate checks below.
    pixEqual(read, page.image, &same);
    EXPECT_TRUE(same) << "page " << i;
    EXPECT_EQ(pixGetXRes(read), page.xDpi) << "the page's resolution, not the image's (none)";
    EXPECT_EQ(pixGetYRes(read), page.yDpi);
    pixDestroy(&read);
  }
  pixaDestroy(&pages);

  // Takes the image out for one conversion and puts it back before the checks, because the
  // sample's destructor frees it through the page. With no image left among the chosen pages the
  // writer must fail and create no file.
  Pix* image = sample.View().pages[1].image;
  sample.View().pages[1].image = nullptr;
  options.pages = {1};
  result = WriteWith("Converters.Image.TIFF", sample.View(), options, folder.File("none.tif"));
  sample.View().pages[1].image = image;
  EXPECT_EQ(result.code, E_INVALIDARG);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"pages.tif"});
}

}  // namespace
}  // namespace writers_test
