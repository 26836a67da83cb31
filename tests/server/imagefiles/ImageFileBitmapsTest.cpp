// An image file's pages as memory bitmaps and back, and its line removal, through late
// binding: a page read into a memory bitmap and written back as a new page, a replaced page
// and a new file with the same pixels, rule lines erased from a page and listed, and the
// refusals of missing bitmaps and pages that are not there.
#include <gtest/gtest.h>

#include <tuple>

#include "ImageFilesClient.h"

namespace {

using namespace imagefiles_test;

constexpr LONG kTifG4 = 5, kTifLzw = 6;

bool SamePixels(PIX* a, PIX* b) {
  l_int32 same = 0;
  return a && b && pixEqual(a, b, &same) == 0 && same;
}

// A 1-bit picture that tells rows and columns apart: the top bar and a block at the left.
OwnedPix Marked(int width, int height) {
  OwnedPix pix = Picture(width, height, 1, 200);
  pixRasterop(pix.get(), 3, height - 12, 9, 7, PIX_SET, nullptr, 0, 0);
  return pix;
}

VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = nullptr;
  return v;
}

class ImageFileBitmaps : public ImageFilesTest {
 protected:
  // A TIFF file of the marked pictures, G4 compressed.
  void WriteMarked(const std::string& path, const std::vector<int>& widths) {
    for (size_t i = 0; i < widths.size(); ++i) {
      OwnedPix pix = Marked(widths[i], 40);
      ASSERT_EQ(pixWriteTiff(path.c_str(), pix.get(), IFF_TIFF_G4, i ? "a" : "w"), 0);
    }
  }
  IDispatch* Bitmap(IDispatch* file, LONG page) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Send(file, u"CreateMemoryBitmap", DISPATCH_METHOD, {Long(page)}, &result), S_OK);
    return DispatchOf(result);
  }
};

TEST_F(ImageFileBitmaps, APageBecomesAMemoryBitmapAndPagesAndFilesAreMadeBackFromIt) {
  const std::string path = File("pages.tif");
  WriteMarked(path, {100, 120});
  OwnedPix second(pixReadTiff(path.c_str(), 1));
  IDispatch* file = Add(path);
  IDispatch* bitmap = Bitmap(file, 1);
  ASSERT_NE(bitmap, nullptr);

  // Appended as a new page, in LZW since the file is G4.
  VARIANT held = Object(bitmap);
  ASSERT_EQ(Call(file, u"CreatePageFromBitmap", DISPATCH_METHOD, {held}), S_OK);
  ASSERT_EQ(PageCount(file), 3);
  OwnedPix appended(pixReadTiff(path.c_str(), 2));
  EXPECT_TRUE(SamePixels(appended.get(), second.get()));
  LONG format = 0;
  ASSERT_EQ(GetLong(file, u"Format", {Long(2)}, &format), S_OK);
  EXPECT_EQ(format, kTifLzw);

  // Page 0 replaced; it keeps its format in the file.
  ASSERT_EQ(Call(file, u"UpdatePageFromBitmap", DISPATCH_METHOD, {held, Long(0)}), S_OK);
  EXPECT_EQ(TiffWidths(path), (std::vector<int>{120, 120, 120}));
  OwnedPix replaced(pixReadTiff(path.c_str(), 0));
  EXPECT_TRUE(SamePixels(replaced.get(), second.get()));
  ASSERT_EQ(GetLong(file, u"Format", {Long(0)}, &format), S_OK);
  EXPECT_EQ(format, kTifG4);

  // A new file of the bitmap, added to the collection.
  const std::string made = File("made.tif");
  VARIANT result;
  VariantInit(&result);
  VARIANT name = Bstr(made);
  ASSERT_EQ(Call(files, u"CreateImageFromBitmap", DISPATCH_METHOD, {name, Long(kTifG4), held}, &result), S_OK);
  VariantClear(&name);
  IDispatch* newFile = DispatchOf(result);
  ASSERT_NE(newFile, nullptr);
  EXPECT_EQ(PageCount(newFile), 1);
  OwnedPix written(pixReadTiff(made.c_str(), 0));
  EXPECT_TRUE(SamePixels(written.get(), second.get()));
  LONG count = 0;
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  // An area of a page (left 10, top 0, 30 x 20), and the whole page for a zero extent.
  IImageFile* early = Query<IImageFile>(file, IID_IImageFile);
  IMemoryBitmap* area = nullptr;
  TAVRRECT rect{0, 10, 30, 20};
  ASSERT_EQ(early->CreateMemoryBitmapArea(1, &rect, &area), S_OK);
  ASSERT_EQ(early->CreatePageFromBitmap(area, -1, kTifLzw), S_OK);
  BOX* box = boxCreate(10, 0, 30, 20);
  OwnedPix expected(pixClipRectangle(second.get(), box, nullptr));
  boxDestroy(&box);
  OwnedPix cut(pixReadTiff(path.c_str(), 3));
  EXPECT_TRUE(SamePixels(cut.get(), expected.get()));
  area->Release();
  TAVRRECT all{0, 0, 0, 0};
  ASSERT_EQ(early->CreateMemoryBitmapArea(1, &all, &area), S_OK);
  ASSERT_EQ(early->UpdatePageFromBitmap(area, 3, kTifLzw), S_OK);
  OwnedPix whole(pixReadTiff(path.c_str(), 3));
  EXPECT_TRUE(SamePixels(whole.get(), second.get()));
  area->Release();
  early->Release();
  newFile->Release();
  bitmap->Release();
  file->Release();
}

TEST_F(ImageFileBitmaps, RuleLinesAreErasedFromThePageAndListed) {
  // 400 x 300 at 200 dpi: a horizontal rule 3 pixels thick and a vertical one 4 wide, on
  // page 1 of two.
  OwnedPix ruled(pixCreate(400, 300, 1));
  pixSetResolution(ruled.get(), 200, 200);
  pixRasterop(ruled.get(), 20, 40, 300, 3, PIX_SET, nullptr, 0, 0);
  pixRasterop(ruled.get(), 350, 100, 4, 150, PIX_SET, nullptr, 0, 0);
  const std::string path = File("ruled.tif");
  OwnedPix first = Marked(100, 40);
  ASSERT_EQ(pixWriteTiff(path.c_str(), first.get(), IFF_TIFF_G4, "w"), 0);
  ASSERT_EQ(pixWriteTiff(path.c_str(), ruled.get(), IFF_TIFF_G4, "a"), 0);
  IDispatch* file = Add(path);

  VARIANT result;
  VariantInit(&result);
  VARIANT noRect = Omitted();
  ASSERT_EQ(Call(file, u"RemoveLines", DISPATCH_METHOD, {noRect, Long(1)}, &result), S_OK);
  IDispatch* lines = DispatchOf(result);
  ASSERT_NE(lines, nullptr);
  // The lines' engine image stays with the collection when the file object goes.
  file->Release();
  LONG count = 0;
  ASSERT_EQ(GetLong(lines, u"Count", {}, &count), S_OK);
  ASSERT_EQ(count, 2);
  std::vector<std::tuple<LONG, LONG, LONG, LONG, LONG, bool>> found;
  for (LONG i = 0; i < count; ++i) {
    VariantInit(&result);
    ASSERT_EQ(Send(lines, u"Item", DISPATCH_PROPERTYGET, {Long(i)}, &result), S_OK);
    IDispatch* line = DispatchOf(result);
    ASSERT_NE(line, nullptr);
    LONG values[5] = {};
    int k = 0;
    for (const OLECHAR* name : {u"StartX", u"StartY", u"EndX", u"EndY", u"Width"})
      EXPECT_EQ(GetLong(line, name, {}, &values[k++]), S_OK);
    VariantInit(&result);
    ASSERT_EQ(Call(line, u"Vertical", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    found.emplace_back(values[0], values[1], values[2], values[3], values[4], result.boolVal == VARIANT_TRUE);
    line->Release();
  }
  EXPECT_EQ(found[0], std::make_tuple(20, 41, 319, 41, 3, false));
  EXPECT_EQ(found[1], std::make_tuple(352, 100, 352, 249, 4, true));
  VariantInit(&result);
  EXPECT_EQ(Send(lines, u"Item", DISPATCH_PROPERTYGET, {Long(2)}, &result), DISP_E_BADINDEX);
  lines->Release();

  // The page was written back without its rules; the other page is untouched.
  OwnedPix cleaned(pixReadTiff(path.c_str(), 1));
  ASSERT_TRUE(cleaned);
  l_int32 black = -1;
  ASSERT_EQ(pixCountPixels(cleaned.get(), &black, nullptr), 0);
  EXPECT_EQ(black, 0);
  OwnedPix kept(pixReadTiff(path.c_str(), 0));
  EXPECT_TRUE(SamePixels(kept.get(), first.get()));
}

TEST_F(ImageFileBitmaps, MissingBitmapsAndPagesThatAreNotThereAreRefused) {
  const std::string path = File("one.tif");
  WriteMarked(path, {100});
  IDispatch* file = Add(path);
  IDispatch* bitmap = Bitmap(file, 0);
  ASSERT_NE(bitmap, nullptr);
  VARIANT result;
  VariantInit(&result);
  struct Case {
    const OLECHAR* member;
    std::vector<VARIANT> args;
    HRESULT expected;  // S_OK: any failure
  };
  std::vector<Case> cases = {
      {u"CreatePageFromBitmap", {Missing()}, E_INVALIDARG},
      {u"UpdatePageFromBitmap", {Missing(), Long(0)}, E_INVALIDARG},
      {u"CreatePageFromBitmap", {Object(bitmap), Long(-2)}, E_INVALIDARG},
      {u"UpdatePageFromBitmap", {Object(bitmap), Long(4)}, S_OK},
      {u"CreateMemoryBitmap", {Long(4)}, S_OK},
      {u"RemoveLines", {Omitted(), Long(4)}, S_OK},
  };
  for (Case& c : cases) {
    const HRESULT hr = Call(file, c.member, DISPATCH_METHOD, c.args, &result);
    if (c.expected == S_OK) EXPECT_LT(hr, 0) << tav::ToUtf8(c.member);
    else EXPECT_EQ(hr, c.expected) << tav::ToUtf8(c.member);
    VariantClear(&result);
  }
  EXPECT_EQ(Send(files, u"CreateImageFromBitmap", DISPATCH_METHOD, {Bstr(File("none.tif")), Long(kTifG4), Missing()},
                 &result),
            E_INVALIDARG);
  EXPECT_FALSE(std::filesystem::exists(File("none.tif")));
  EXPECT_EQ(TiffWidths(path), (std::vector<int>{100}));
  LONG count = 0;
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);

  // Null outputs: nothing is made; line removal has run and written the page first.
  IImageFile* early = Query<IImageFile>(file, IID_IImageFile);
  EXPECT_EQ(early->CreateMemoryBitmapArea(0, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(early->RemoveLines(nullptr, 0, nullptr), E_POINTER);
  early->Release();
  bitmap->Release();
  file->Release();
}

// A file whose page is below the loading minimum (16 pixels) is counted and described:
// only loading the page for processing applies the limits.
TEST_F(ImageFileBitmaps, AFileOfATinyPageIsCountedAndDescribed) {
  const std::string path = File("source.tif");
  WriteMarked(path, {100});
  IDispatch* file = Add(path);
  IImageFile* early = Query<IImageFile>(file, IID_IImageFile);
  IMemoryBitmap* tiny = nullptr;
  TAVRRECT rect{0, 0, 10, 10};
  ASSERT_EQ(early->CreateMemoryBitmapArea(0, &rect, &tiny), S_OK);
  const std::string made = File("tiny.tif");
  VARIANT name = Bstr(made);
  VARIANT held = Object(tiny);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(files, u"CreateImageFromBitmap", DISPATCH_METHOD, {name, Long(kTifG4), held}, &result), S_OK);
  VariantClear(&name);
  IDispatch* newFile = DispatchOf(result);
  ASSERT_NE(newFile, nullptr);
  EXPECT_EQ(PageCount(newFile), 1);
  IImageFile* typed = Query<IImageFile>(newFile, IID_IImageFile);
  IImageInfo* info = nullptr;
  ASSERT_EQ(typed->get_Info(0, &info), S_OK);
  LONG width = 0, height = 0;
  EXPECT_EQ(info->get_Width(&width), S_OK);
  EXPECT_EQ(info->get_Height(&height), S_OK);
  EXPECT_EQ(std::vector<LONG>({width, height}), std::vector<LONG>({10, 10}));
  info->Release();
  IDispatch* again = Add(made);  // a fresh entry of the same file
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(PageCount(again), 1);
  again->Release();
  typed->Release();
  newFile->Release();
  tiny->Release();  // held only by the test
  early->Release();
  file->Release();
}

}  // namespace
