// An image file's pages edited in place, copied between files, created, deleted and saved,
// through late binding: a multi-page TIFF with one page rotated, saved and read back, page
// copies in the formats their rules give, skew detection and correction, and numbered
// one-page files.
#include <gtest/gtest.h>

#include <cmath>

#include "ImageFilesClient.h"

namespace {

using namespace imagefiles_test;

constexpr LONG kRotRight = 2, kRotLeft = 4;
constexpr LONG kTifG4 = 5, kTifLzw = 6, kPng = 15;

bool SamePixels(PIX* a, PIX* b) {
  l_int32 same = 0;
  return a && b && pixEqual(a, b, &same) == 0 && same;
}

TEST_F(ImageFilesTest, ALateBoundClientRotatesOnePageInPlaceSavesItAndReadsItBack) {
  const std::string path = File("three.tif");
  WriteTiff(path, {100, 120, 140});
  OwnedPix original(pixReadTiff(path.c_str(), 1));
  IDispatch* file = Add(path);
  ASSERT_EQ(PageCount(file), 3);
  ASSERT_EQ(Send(file, u"Rotate", DISPATCH_METHOD, {Long(kRotRight), Long(1)}), S_OK);
  OwnedPix turned(pixReadTiff(path.c_str(), 1));
  ASSERT_TRUE(turned);
  OwnedPix expected(pixRotateOrth(original.get(), 1));
  EXPECT_TRUE(SamePixels(turned.get(), expected.get()));
  EXPECT_EQ(TiffWidths(path), (std::vector<int>{100, 40, 140}));

  const std::string saved = File("saved.tif");
  ASSERT_EQ(Send(file, u"SaveAs", DISPATCH_METHOD, {Bstr(saved), Long(kTifG4)}), S_OK);
  EXPECT_EQ(TiffWidths(saved), (std::vector<int>{100, 40, 140}));

  // Back by a quarter turn the other way: the pixels of the start.
  ASSERT_EQ(Send(file, u"Rotate", DISPATCH_METHOD, {Long(kRotLeft), Long(1)}), S_OK);
  OwnedPix back(pixReadTiff(path.c_str(), 1));
  EXPECT_TRUE(SamePixels(back.get(), original.get()));
  EXPECT_EQ(pixGetXRes(back.get()), 200);
  file->Release();
}

TEST_F(ImageFilesTest, PagesAreCopiedInTheFormatsTheirRulesGive) {
  const std::string source = File("source.tif"), target = File("target.tif");
  WriteTiff(source, {100, 120, 140});
  WriteTiff(target, {50}, IFF_TIFF_LZW);
  IDispatch* from = Add(source);
  IDispatch* to = Add(target);
  VARIANT src = Object(from);
  ASSERT_EQ(Call(to, u"AppendPage", DISPATCH_METHOD, {src}), S_OK);  // every page, as G4
  EXPECT_EQ(TiffWidths(target), (std::vector<int>{50, 100, 120, 140}));
  LONG format = 0;
  ASSERT_EQ(GetLong(to, u"Format", {Long(3)}, &format), S_OK);
  EXPECT_EQ(format, kTifG4);
  ASSERT_EQ(Call(to, u"InsertPage", DISPATCH_METHOD, {Long(0), src, Long(2)}), S_OK);
  ASSERT_EQ(Call(to, u"UpdatePage", DISPATCH_METHOD, {Long(2), src, Long(0)}), S_OK);
  ASSERT_EQ(Send(to, u"DeletePage", DISPATCH_METHOD, {Long(4)}), S_OK);
  EXPECT_EQ(TiffWidths(target), (std::vector<int>{140, 50, 100, 120}));
  // A file copied into itself reads every page before the first is written.
  VARIANT self = Object(to);
  ASSERT_EQ(Call(to, u"InsertPage", DISPATCH_METHOD, {Long(0), self, Long(-1)}), S_OK);
  EXPECT_EQ(TiffWidths(target), (std::vector<int>{140, 50, 100, 120, 140, 50, 100, 120}));

  VARIANT none = Object(nullptr);
  none.vt = VT_DISPATCH;
  EXPECT_EQ(Call(to, u"AppendPage", DISPATCH_METHOD, {none}), E_POINTER);
  EXPECT_LT(Send(to, u"DeletePage", DISPATCH_METHOD, {Long(8)}), 0);
  from->Release();
  to->Release();
}

TEST_F(ImageFilesTest, PagesAreCreatedFromAnImageInformation) {
  const std::string path = File("new.tif");
  IDispatch* file = Add(path);
  IImageInfo* info = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ImageInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IImageInfo,
                             reinterpret_cast<void**>(&info)),
            S_OK);
  info->put_Width(64);
  info->put_Height(32);
  info->put_BitsPerPixel(8);
  VARIANT described = Object(info);
  ASSERT_EQ(Call(file, u"CreatePage", DISPATCH_METHOD, {described}), S_OK);  // a new file, in LZW
  EXPECT_EQ(PageCount(file), 1);
  LONG format = 0;
  ASSERT_EQ(GetLong(file, u"Format", {}, &format), S_OK);
  EXPECT_EQ(format, kTifLzw);
  info->put_Width(80);
  ASSERT_EQ(Call(file, u"CreatePage", DISPATCH_METHOD, {described, Long(0)}), S_OK);  // before the first
  EXPECT_EQ(TiffWidths(path), (std::vector<int>{80, 64}));
  EXPECT_EQ(Call(file, u"CreatePage", DISPATCH_METHOD, {described, Long(-2)}), E_INVALIDARG);
  info->put_Width(0);
  EXPECT_LT(Call(file, u"CreatePage", DISPATCH_METHOD, {described}), 0);
  EXPECT_EQ(TiffWidths(path).size(), 2u);
  info->Release();
  file->Release();
}

TEST_F(ImageFilesTest, ASkewedPageIsMeasuredAndStraightenedAndTheSettingsComeBack) {
  const std::string path = File("skewed.tif");
  OwnedPix text = quenbase_test::TextPage({"THE QUICK BROWN FOX", "JUMPS OVER THE LAZY DOG", "PACK MY BOX WITH"});
  OwnedPix skewed(pixRotate(text.get(), 3.0f * static_cast<float>(M_PI) / 180.0f, L_ROTATE_AREA_MAP,
                            L_BRING_IN_WHITE, 0, 0));
  ASSERT_EQ(pixWriteTiff(path.c_str(), skewed.get(), IFF_TIFF_G4, "w"), 0);
  _IPrivateImageFiles* own = Query<_IPrivateImageFiles>(collection, IID__IPrivateImageFiles);
  LONG session = 0;
  ASSERT_EQ(own->get_SessionID(&session), S_OK);
  own->Release();
  ASSERT_EQ(kRecSetImgRotation(session, 3), 0);
  IImageFile* file = Query<IImageFile>(Add(path), IID_IImageFile);
  file->Release();  // the one from Add; Query's stays
  LONG slope = 0, rotation = 0;
  ASSERT_EQ(file->DetectSkew(&slope, 0, &rotation), S_OK);
  EXPECT_NEAR(std::atan(std::abs(slope) / 1000.0) * 180.0 / M_PI, 3.0, 0.3);
  int setting = 0;
  ASSERT_EQ(kRecGetImgRotation(session, &setting), 0);
  EXPECT_EQ(setting, 3);
  ASSERT_EQ(file->Deskew(slope, 0), S_OK);
  ASSERT_EQ(file->DetectSkew(&slope, 0, &rotation), S_OK);
  EXPECT_LE(std::atan(std::abs(slope) / 1000.0) * 180.0 / M_PI, 0.3);
  EXPECT_EQ(file->DetectSkew(nullptr, 0, &rotation), E_POINTER);

  VARIANT_BOOL blank = VARIANT_TRUE;
  ASSERT_EQ(file->IsBlank(-5, &blank), S_OK);  // page 0
  EXPECT_EQ(blank, VARIANT_FALSE);
  ASSERT_EQ(file->Clear(nullptr, -1), S_OK);  // every page, whole
  ASSERT_EQ(file->IsBlank(0, &blank), S_OK);
  EXPECT_EQ(blank, VARIANT_TRUE);
  file->Release();
}

TEST_F(ImageFilesTest, OnePageFormatsAreSavedAsNumberedFilesWrittenAnew) {
  const std::string path = File("pages.tif");
  WriteTiff(path, {100, 120, 140});
  IDispatch* file = Add(path);
  {
    std::ofstream junk(File("scan2.png"));
    junk << "an older file of that name";
  }
  ASSERT_EQ(Send(file, u"SaveAs", DISPATCH_METHOD, {Bstr(File("scan.png")), Long(kPng)}), S_OK);
  for (auto [name, width] : {std::pair{"scan1.png", 100}, {"scan2.png", 120}, {"scan3.png", 140}}) {
    OwnedPix page(pixRead(File(name).c_str()));
    ASSERT_TRUE(page) << name;
    EXPECT_EQ(pixGetWidth(page.get()), width);
  }
  // One page: the name itself; the file itself or no name: refused.
  ASSERT_EQ(Send(file, u"SaveAs", DISPATCH_METHOD, {Bstr(File("one.png")), Long(kPng), Long(2)}), S_OK);
  OwnedPix one(pixRead(File("one.png").c_str()));
  ASSERT_TRUE(one);
  EXPECT_EQ(pixGetWidth(one.get()), 140);
  EXPECT_EQ(Send(file, u"SaveAs", DISPATCH_METHOD, {Bstr(path), Long(kTifLzw)}), E_INVALIDARG);
  EXPECT_EQ(Send(file, u"SaveAs", DISPATCH_METHOD, {Bstr(""), Long(kTifLzw)}), E_INVALIDARG);

  // A new image file of one page; none is added when nothing was written.
  VARIANT result;
  VariantInit(&result);
  VARIANT src = Object(file);
  file->AddRef();  // for each call: Send clears its arguments
  ASSERT_EQ(Send(files, u"CreateImageFromPage", DISPATCH_METHOD, {Bstr(File("page1.tif")), Long(kTifG4), src, Long(1)},
                &result),
            S_OK);
  IDispatch* made = DispatchOf(result);
  EXPECT_EQ(PageCount(made), 1);
  LONG count = 0;
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  file->AddRef();
  EXPECT_LT(Send(files, u"CreateImageFromPage", DISPATCH_METHOD, {Bstr(File("page9.tif")), Long(kTifG4), src, Long(9)},
                &result),
            0);
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  made->Release();

  // An area of a page.
  TAVRRECT area{0, 10, 30, 20};  // top, left, width, height
  IImageFile* early = Query<IImageFile>(file, IID_IImageFile);
  BSTR name = SysAllocString(tav::ToUtf16(File("area.png")).c_str());
  ASSERT_EQ(early->SaveArea(name, kPng, 0, &area), S_OK);
  SysFreeString(name);
  OwnedPix cut(pixRead(File("area.png").c_str()));
  ASSERT_TRUE(cut);
  EXPECT_EQ(pixGetWidth(cut.get()), 30);
  EXPECT_EQ(pixGetHeight(cut.get()), 20);
  early->Release();
  file->Release();
}

TEST_F(ImageFilesTest, TwoImageFilesOfOneFileSeeEachOthersChanges) {
  const std::string path = File("shared.tif");
  WriteTiff(path, {100, 120, 140});
  IDispatch* a = Add(path);
  IDispatch* b = Add(path);
  ASSERT_EQ(Send(a, u"DeletePage", DISPATCH_METHOD, {Long(0)}), S_OK);
  EXPECT_EQ(PageCount(b), 2);
  ASSERT_EQ(Send(b, u"Rotate", DISPATCH_METHOD, {Long(kRotRight), Long(0)}), S_OK);
  EXPECT_EQ(TiffWidths(path), (std::vector<int>{40, 140}));
  LONG format = 0;
  ASSERT_EQ(GetLong(a, u"Format", {Long(1)}, &format), S_OK);
  EXPECT_EQ(format, kTifG4);

  // A save over a file that another image file keeps open: the reader answers codes, and
  // sees the new file once it opens it again.
  VARIANT keep;
  VariantInit(&keep);
  keep.vt = VT_BOOL;
  keep.boolVal = VARIANT_TRUE;
  ASSERT_EQ(Call(a, u"AlwaysOpen", DISPATCH_PROPERTYPUT, {keep}), S_OK);
  EXPECT_EQ(PageCount(a), 2);
  const std::string other = File("other.tif");
  WriteTiff(other, {60});
  IDispatch* c = Add(other);
  ASSERT_EQ(Send(c, u"SaveAs", DISPATCH_METHOD, {Bstr(path), Long(kTifG4)}), S_OK);
  LONG count = 0;
  GetLong(a, u"PageCount", {}, &count);
  Call(a, u"IsBlank", DISPATCH_METHOD, {Long(1)});
  keep.boolVal = VARIANT_FALSE;
  ASSERT_EQ(Call(a, u"AlwaysOpen", DISPATCH_PROPERTYPUT, {keep}), S_OK);
  EXPECT_EQ(PageCount(a), 1);
  a->Release();
  b->Release();
  c->Release();
}

// An image file kept open holds its last page; an edit through another image file of the
// same file makes that copy stale, and the next edit starts from the file's page.
TEST_F(ImageFilesTest, AnEditThroughAnotherImageFileIsNotLostByOneKeptOpen) {
  const std::string path = File("kept.tif");
  WriteTiff(path, {100, 120});
  OwnedPix original(pixReadTiff(path.c_str(), 0));
  IDispatch* a = Add(path);
  IDispatch* b = Add(path);
  VARIANT keep;
  VariantInit(&keep);
  keep.vt = VT_BOOL;
  keep.boolVal = VARIANT_TRUE;
  ASSERT_EQ(Call(a, u"AlwaysOpen", DISPATCH_PROPERTYPUT, {keep}), S_OK);
  for (IDispatch* file : {a, b, a}) {
    ASSERT_EQ(Send(file, u"Rotate", DISPATCH_METHOD, {Long(kRotRight), Long(0)}), S_OK);
  }
  OwnedPix turned(pixReadTiff(path.c_str(), 0));
  OwnedPix expected(pixRotateOrth(original.get(), 3));
  EXPECT_TRUE(SamePixels(turned.get(), expected.get()));
  keep.boolVal = VARIANT_FALSE;
  ASSERT_EQ(Call(a, u"AlwaysOpen", DISPATCH_PROPERTYPUT, {keep}), S_OK);
  a->Release();
  b->Release();
}

// A one-dimensional array of longs.
VARIANT Longs(std::vector<LONG> values) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) SafeArrayPutElement(v.parray, &i, &values[i]);
  return v;
}

TEST_F(ImageFilesTest, PointListsAreCheckedBeforeTheFileIsTouched) {
  const std::string path = File("points.tif");
  WriteTiff(path, {100});
  OwnedPix before(pixReadTiff(path.c_str(), 0));
  IDispatch* file = Add(path);
  const std::vector<LONG> corners{0, 0, 99, 0, 99, 39, 0, 39};
  struct Case {
    std::vector<LONG> original, transformed;
  } refused[] = {{{0, 0, 1, 1}, {0, 0, 1, 1, 2, 2}}, {{0, 0, 1}, {0, 0, 1}}, {{}, {}}};
  for (const Case& c : refused) {
    EXPECT_EQ(Send(file, u"TransformByPoints", DISPATCH_METHOD, {Longs(c.original), Longs(c.transformed), Omitted()}),
              E_POINTER);
  }
  // Four pairs that map the corners onto themselves, and the identity matrix, keep the page.
  ASSERT_EQ(Send(file, u"TransformByPoints", DISPATCH_METHOD, {Longs(corners), Longs(corners), Omitted()}), S_OK);
  std::vector<VARIANT> identity;
  for (double m : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}) identity.push_back(Double(m));
  identity.push_back(Omitted());
  ASSERT_EQ(Send(file, u"TransformByMatrix", DISPATCH_METHOD, identity), S_OK);
  OwnedPix after(pixReadTiff(path.c_str(), 0));
  EXPECT_TRUE(SamePixels(before.get(), after.get()));
  file->Release();
}

// The left edge of the page's ink.
int InkLeft(PIX* page) {
  BOX* box = nullptr;
  if (pixClipToForeground(page, nullptr, &box) != 0 || !box) return -1;
  const int left = box->x;
  boxDestroy(&box);
  return left;
}

TEST_F(ImageFilesTest, TransformByPointsFitsEveryPairByLeastSquares) {
  const std::string path = File("fit.tif");
  OwnedPix page(pixCreate(200, 100, 1));
  pixRasterop(page.get(), 50, 40, 8, 8, PIX_SET, nullptr, 0, 0);
  pixSetResolution(page.get(), 200, 200);
  ASSERT_EQ(pixWriteTiff(path.c_str(), page.get(), IFF_TIFF_G4, "w"), 0);
  IDispatch* file = Add(path);
  // Eight pairs moved 14 to the right and 8 down; the first four lie on one line, so only
  // all of them together fix the transformation.
  const std::vector<LONG> original{0, 0, 50, 0, 100, 0, 150, 0, 0, 99, 199, 99, 199, 50, 0, 50};
  std::vector<LONG> moved = original;
  for (size_t i = 0; i < moved.size(); i += 2) moved[i] += 14, moved[i + 1] += 8;
  ASSERT_EQ(Send(file, u"TransformByPoints", DISPATCH_METHOD, {Longs(original), Longs(moved), Omitted()}), S_OK);
  OwnedPix after(pixReadTiff(path.c_str(), 0));
  ASSERT_TRUE(after);
  EXPECT_NEAR(InkLeft(after.get()), 64, 1);
  file->Release();
}

// How sharply the rows of a page's ink peak: the sum of the squared row counts over the
// squared total; straight text lines give high peaks, bent ones spread out.
double RowPeaks(PIX* page) {
  OwnedPix bw(pixConvertTo1(page, 128));
  NUMA* rows = pixCountPixelsByRow(bw.get(), nullptr);
  double sum = 0, squares = 0;
  for (int i = 0; i < numaGetCount(rows); ++i) {
    l_float32 v = 0;
    numaGetFValue(rows, i, &v);
    sum += v, squares += double(v) * v;
  }
  numaDestroy(&rows);
  return sum > 0 ? squares / (sum * sum) : 0;
}

TEST_F(ImageFilesTest, Deskew3DFlattensAPhotographedPage) {
  // Thirty close lines of small text, bowed by 12 pixels as a book's page under a camera.
  L_BMF* font = bmfCreate(nullptr, 8);
  const int lineHeight = font->lineheight + 2, w = 700, h = lineHeight * 30 + 30;
  OwnedPix flat(pixCreate(w, h, 1));
  for (int i = 0; i < 30; ++i) {
    const std::string line = "the quick brown fox jumps over the lazy dog and runs into the wood " + std::to_string(i);
    l_int32 drawn = 0, overflow = 0;
    pixSetTextline(flat.get(), font, line.c_str(), 1, 20, 15 + font->baselinetab[93] + lineHeight * i, &drawn, &overflow);
  }
  bmfDestroy(&font);
  OwnedPix bent(pixCreate(w, h + 30, 1));
  for (int x = 0; x < w; ++x) {
    const int dy = static_cast<int>(std::lround(12 * std::sin(M_PI * x / w)));
    pixRasterop(bent.get(), x, dy, 1, h, PIX_SRC, flat.get(), x, 0);
  }
  pixSetResolution(bent.get(), 300, 300);
  const std::string path = File("photo.tif");
  ASSERT_EQ(pixWriteTiff(path.c_str(), bent.get(), IFF_TIFF_G4, "w"), 0);
  IDispatch* file = Add(path);
  ASSERT_EQ(Send(file, u"Deskew3D", DISPATCH_METHOD, {Long(0)}), S_OK);
  OwnedPix after(pixReadTiff(path.c_str(), 0));
  ASSERT_TRUE(after);
  const double before = RowPeaks(bent.get()), straightened = RowPeaks(after.get()), straight = RowPeaks(flat.get());
  // Most of the way back to the straight page's peaks.
  EXPECT_GT(straightened - before, 0.7 * (straight - before)) << before << " " << straightened << " " << straight;
  file->Release();
}

TEST_F(ImageFilesTest, NewImageEditsWriteEveryPageInTheirDepth) {
  const std::string path = File("depths.tif");
  WriteTiff(path, {100, 120, 140});
  IDispatch* file = Add(path);
  ASSERT_EQ(Send(file, u"Transform", DISPATCH_METHOD, {Long(8), Omitted()}), S_OK);  // every page
  for (int page = 0; page < 3; ++page) {
    OwnedPix pix(pixReadTiff(path.c_str(), page));
    ASSERT_TRUE(pix);
    EXPECT_EQ(pixGetDepth(pix.get()), 8);
  }
  // CNV_SET: black and white at the threshold.
  ASSERT_EQ(Send(file, u"Convert2BW", DISPATCH_METHOD, {Long(1), Long(50), Long(127), Long(0), Long(1)}), S_OK);
  OwnedPix bw(pixReadTiff(path.c_str(), 1));
  EXPECT_EQ(pixGetDepth(bw.get()), 1);
  EXPECT_EQ(TiffWidths(path), (std::vector<int>{100, 120, 140}));
  EXPECT_LT(Send(file, u"Transform", DISPATCH_METHOD, {Long(16), Omitted()}), 0);  // no such depth
  file->Release();
}

}  // namespace
