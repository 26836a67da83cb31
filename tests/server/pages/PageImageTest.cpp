// The page image end to end, as a client reaches it through the registry and late binding:
// its description matches the loaded file, it is copied into memory bitmaps and drawn into
// a memory device context, and its processing changes the page.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "RoadClient.h"

namespace {

using namespace road_test;

// Gives each test a temporary folder of its own and keeps a reference to every image that Load
// returns. Pages are added at the end of the document, so the last loaded image belongs to the
// page at images.size() - 1, which several tests rely on to find it.
class PageImageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrelix_image_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer;
    // pattern holds the real folder name only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The image references are given up before the base class tears down the document and engine
    // they came from.
    for (IImage* image : images) image->Release();
    PagesTest::TearDown();
    // With an error code, a folder that cannot be removed does not throw out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // The image of a new page loaded from a picture written as a PNG file.
  IImage* Load(PIX* picture) {
    // The number of images so far makes the file name unique within the test.
    const std::string file = folder + "/page" + std::to_string(images.size()) + ".png";
    EXPECT_EQ(pixWrite(file.c_str(), picture, IFF_PNG), 0);
    IPage* page = nullptr;
    EXPECT_EQ(document->LoadImage(Bstr(file), -1, -1, &page), S_OK);
    if (!page) return nullptr;
    IImage* image = nullptr;
    EXPECT_EQ(page->get_Image(&image), S_OK);
    page->Release();
    // The fixture holds the only reference taken here and releases it in TearDown, so callers must
    // not release the returned image.
    images.push_back(image);
    return images.back();
  }
  // A white picture with a black bar across its top quarter.
  static OwnedPix Barred(int width, int height, int depth, int dpi) {
    return quenbase_test::Picture(width, height, depth, dpi);
  }
  // The pixels of a memory bitmap and its description.
  static std::vector<BYTE> PixelsOf(IMemoryBitmap* bitmap, LONG* width = nullptr, LONG* height = nullptr) {
    VARIANT pixels;
    VariantInit(&pixels);
    IImageInfo* info = nullptr;
    EXPECT_EQ(bitmap->GetBitmap(&pixels, &info, nullptr), S_OK);
    std::vector<BYTE> bytes;
    // Any other type leaves the result empty, which the comparisons of the callers then show.
    if (pixels.vt == (VT_ARRAY | VT_UI1)) {
      const BYTE* data = static_cast<const BYTE*>(pixels.parray->pvData);
      // The bytes are copied out because VariantClear below frees the array they lie in.
      bytes.assign(data, data + pixels.parray->rgsabound[0].cElements);
    }
    if (width) info->get_Width(width);
    if (height) info->get_Height(height);
    info->Release();
    VariantClear(&pixels);
    return bytes;
  }
  // The pixels of the whole current image, or an empty vector when no bitmap came back. The bitmap
  // is released before returning, so it does not stay in the engine's list of memory bitmaps.
  static std::vector<BYTE> Whole(IImage* image) {
    IMemoryBitmap* bitmap = nullptr;
    EXPECT_EQ(image->GetToMemory(II_CURRENT, nullptr, &bitmap), S_OK);
    if (!bitmap) return {};
    std::vector<BYTE> bytes = PixelsOf(bitmap);
    bitmap->Release();
    return bytes;
  }
  // Reads a property by name through IDispatch. The result is taken from lVal, so this suits only
  // properties that hold a LONG.
  static LONG Property(IImageInfo* info, const OLECHAR* name) {
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(Call(info, name, DISPATCH_PROPERTYGET, {}, &value), S_OK);
    return value.lVal;
  }
  // The caller releases the returned description.
  static IImageInfo* InfoOf(IImage* image) {
    IImageInfo* info = nullptr;
    EXPECT_EQ(image->get_ImageInfo(II_CURRENT, &info), S_OK);
    return info;
  }

  std::string folder;
  std::vector<IImage*> images;
};

TEST_F(PageImageTest, TheDescriptionMatchesTheLoadedFileThroughLateBinding) {
  // The temporary picture lives until the end of this statement, long enough for Load to write it
  // to its file.
  Load(Barred(120, 80, 1, 200).get());
  IPage* page = Item(0);
  VARIANT image;
  VariantInit(&image);
  // From here each object is reached by name from the previous one, as a scripting client would do
  // it: page, image, description.
  ASSERT_EQ(Call(page, u"Image", DISPATCH_PROPERTYGET, {}, &image), S_OK);
  ASSERT_EQ(image.vt, VT_DISPATCH);
  VARIANT info;
  VariantInit(&info);
  ASSERT_EQ(Call(image.pdispVal, u"ImageInfo", DISPATCH_PROPERTYGET, {}, &info), S_OK);  // Image omitted: current
  ASSERT_EQ(info.vt, VT_DISPATCH);
  IImageInfo* described = Query<IImageInfo>(info.pdispVal, IID_IImageInfo);
  EXPECT_EQ(Property(described, u"Width"), 120);
  EXPECT_EQ(Property(described, u"Height"), 80);
  EXPECT_EQ(Property(described, u"DPIX"), 200);
  EXPECT_EQ(Property(described, u"BitsPerPixel"), 1);
  described->Release();
  VARIANT palette;
  VariantInit(&palette);
  ASSERT_EQ(Call(image.pdispVal, u"Palette", DISPATCH_PROPERTYGET, {}, &palette), S_OK);
  ASSERT_EQ(palette.vt, VT_ARRAY | VT_UI1);
  // A page without a palette answers with an array of no elements rather than with an empty
  // variant.
  EXPECT_EQ(palette.parray->rgsabound[0].cElements, 0u);
  // The image answers its page's, document's and engine's interfaces; the page keeps it.
  VARIANT engineOfImage;
  VariantInit(&engineOfImage);
  ASSERT_EQ(Call(image.pdispVal, u"Engine", DISPATCH_PROPERTYGET, {}, &engineOfImage), S_OK);
  // Interface pointers to one COM object may differ in value, so identities are compared instead
  // of the pointers themselves.
  EXPECT_EQ(Identity(engineOfImage.pdispVal), Identity(engine));
  IImage* again = nullptr;
  ASSERT_EQ(page->get_Image(&again), S_OK);
  // Asking the page twice gives the same image object, not a second wrapper.
  EXPECT_EQ(Identity(again), Identity(image.pdispVal));
  again->Release();
  // Clearing the variants releases the objects they hold.
  for (VARIANT* v : {&image, &info, &palette, &engineOfImage}) VariantClear(v);
  page->Release();
}

// The page's objects come typed from the type library: called early bound as they come,
// and described by it with their interfaces.
TEST_F(PageImageTest, ThePagesObjectsAreTypedInterfaces) {
  Load(Barred(120, 80, 1, 200).get());
  IPage* page = Item(0);
  IImage* image = nullptr;
  ASSERT_EQ(page->get_Image(&image), S_OK);
  IImageInfo* info = nullptr;
  ASSERT_EQ(image->get_ImageInfo(II_CURRENT, &info), S_OK);
  info->Release();
  image->Release();
  IStatistics* statistics = nullptr;
  ASSERT_EQ(page->get_Statistics(&statistics), S_OK);
  // Starts at -1, so the zero expected below must have been written by the call.
  LONG zones = -1;
  EXPECT_EQ(statistics->get_ZoneNum(&zones), S_OK);
  EXPECT_EQ(zones, 0);
  statistics->Release();
  IRealTimeZoneManager* manager = nullptr;
  ASSERT_EQ(page->get_RealTimeZoneManager(&manager), S_OK);
  TAVRRECT rect{10, 10, 60, 40};
  EXPECT_EQ(manager->AddZone(&rect, WT_FLOW), S_OK);
  manager->Release();

  ITypeInfo* type = nullptr;
  ASSERT_EQ(page->GetTypeInfo(0, 0, &type), S_OK);
  // For each property the name is turned into its DISPID, the getter with that DISPID is searched
  // among the functions of the type, and the interface its result refers to is compared by name.
  for (const auto& [member, expected] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"Image", u"IImage"}, {u"Statistics", u"IStatistics"}, {u"RealTimeZoneManager", u"IRealTimeZoneManager"}}) {
    // GetIDsOfNames takes pointers to non-const text although it does not change it, hence the
    // cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(member.c_str())};
    DISPID id = 0;
    ASSERT_EQ(type->GetIDsOfNames(names, 1, &id), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&attr), S_OK);
    std::u16string found;
    // Stops at the first getter whose interface name was found. If none matches, found stays empty
    // and the comparison after the loop fails.
    for (UINT i = 0; i < attr->cFuncs && found.empty(); ++i) {
      FUNCDESC* f = nullptr;
      ASSERT_EQ(type->GetFuncDesc(i, &f), S_OK);
      // A property's getter and setter share one DISPID, so the kind of invocation is checked as
      // well.
      if (f->memid == id && f->invkind == INVOKE_PROPERTYGET) {
        // The interface named by the [out, retval] parameter, or by the result of the
        // dispatch view.
        const TYPEDESC* out = f->cParams ? &f->lprgelemdescParam[f->cParams - 1].tdesc : &f->elemdescFunc.tdesc;
        while (out->vt == VT_PTR) out = out->lptdesc;
        ITypeInfo* referenced = nullptr;
        // Only a user-defined type carries a reference to another type description; a plain
        // IDispatch result would leave found empty.
        if (out->vt == VT_USERDEFINED && type->GetRefTypeInfo(out->hreftype, &referenced) == S_OK) {
          BSTR name = nullptr;
          referenced->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
          found = name ? name : u"";
          SysFreeString(name);
          referenced->Release();
        }
      }
      // Descriptions from GetFuncDesc and GetTypeAttr belong to the type info and must go back to
      // it.
      type->ReleaseFuncDesc(f);
    }
    type->ReleaseTypeAttr(attr);
    EXPECT_EQ(found, expected) << tav::ToUtf8(member);
  }
  type->Release();
  page->Release();
}

TEST_F(PageImageTest, APalettedPageHandsOutItsPalette) {
  OwnedPix gray(pixCreate(16, 16, 8));
  PIXCMAP* cmap = pixcmapCreate(8);
  // Entry i is red i, green 255 - i and blue 7, so both the order of the entries and the order of
  // the colours within one can be checked.
  for (int i = 0; i < 256; ++i) pixcmapAddColor(cmap, i, 255 - i, 7);
  pixSetColormap(gray.get(), cmap);
  pixSetResolution(gray.get(), 300, 300);
  IImage* image = Load(gray.get());
  VARIANT_BOOL paletted = VARIANT_FALSE;
  ASSERT_EQ(image->get_Paletted(II_CURRENT, &paletted), S_OK);
  EXPECT_EQ(paletted, VARIANT_TRUE);
  VARIANT palette;
  VariantInit(&palette);
  ASSERT_EQ(image->get_Palette(II_CURRENT, &palette), S_OK);
  // 256 entries of three bytes each.
  ASSERT_EQ(palette.parray->rgsabound[0].cElements, 768u);
  const BYTE* bytes = static_cast<const BYTE*>(palette.parray->pvData);
  // Entry 10 starts at byte 30 with red 10, followed by green 255 - 10 = 245.
  EXPECT_EQ(bytes[3 * 10], 10);
  EXPECT_EQ(bytes[3 * 10 + 1], 245);
  VariantClear(&palette);
  EXPECT_EQ(image->get_Paletted(II_CURRENT, nullptr), E_POINTER);
  // A variant of the image that the page does not have is reported as an error, not as an empty
  // palette.
  EXPECT_EQ(image->get_Palette(II_BGLAYER, &palette), static_cast<HRESULT>(quenbase::IMG_NOIMAGE_ERR));
}

TEST_F(PageImageTest, RotatingAQuarterTurnAndBackGivesTheSamePixels) {
  IImage* image = Load(Barred(64, 40, 1, 300).get());
  const std::vector<BYTE> before = Whole(image);
  ASSERT_EQ(Call(image, u"Rotate", DISPATCH_METHOD, {Long(ROT_RIGHT)}), S_OK);
  IImageInfo* turned = InfoOf(image);
  // The page of 64 by 40 pixels now stands upright, so its width is the former height.
  EXPECT_EQ(Property(turned, u"Width"), 40);
  turned->Release();
  // Succeeds and leaves the image as it is; otherwise the comparison at the end would fail.
  EXPECT_EQ(image->Rotate(ROT_NO), S_OK);
  ASSERT_EQ(image->Rotate(ROT_LEFT), S_OK);
  EXPECT_EQ(Whole(image), before);
}

TEST_F(PageImageTest, DeskewingAPageDrawnThreeDegreesSkewedStraightensIt) {
  OwnedPix page = TextPage({"The quick brown fox jumps over", "the lazy dog and runs away", "into the dark wood again"});
  // The angle is given in radians. White is brought in at the corners so that the turned page has
  // no black wedges to disturb the detection.
  OwnedPix skewed(pixRotate(page.get(), 3.0f * static_cast<float>(M_PI) / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE,
                            0, 0));
  IImage* image = Load(skewed.get());
  LONG slope = 0;
  IMG_ROTATE rotation = ROT_AUTO;
  ASSERT_EQ(image->DetectSkew(&slope, &rotation), S_OK);
  // The slope is a tangent in thousandths: 3 degrees is about 52, and atan(0.052) gives back
  // roughly 2.98 degrees.
  EXPECT_NEAR(std::atan(slope / 1000.0) * 180.0 / M_PI, 3.0, 0.3);
  ASSERT_EQ(image->Deskew(slope), S_OK);
  ASSERT_EQ(image->DetectSkew(&slope, &rotation), S_OK);
  // Measured again after the correction, the remaining skew may be at most 0.3 degrees either way.
  EXPECT_LE(std::abs(std::atan(slope / 1000.0) * 180.0 / M_PI), 0.3);
  EXPECT_EQ(image->DetectSkew(&slope, nullptr), E_POINTER);
  VARIANT_BOOL blank = VARIANT_TRUE;
  ASSERT_EQ(image->IsBlank(&blank), S_OK);
  EXPECT_EQ(blank, VARIANT_FALSE);
}

TEST_F(PageImageTest, MemoryCopiesHaveTheBottomRowFirstAndAreListedWhileTheyLive) {
  IImage* image = Load(Barred(40, 20, 1, 300).get());  // rows 0 to 4 black
  TAVRRECT corner{10, 8, 0, 0};                        // from (8, 10) to the edges
  IMemoryBitmap* bitmap = nullptr;
  // A zero width and height reach to the edges: from left 8 and top 10 of a 40 by 20 page, 32 by
  // 10 pixels remain.
  ASSERT_EQ(image->GetToMemory(II_CURRENT, &corner, &bitmap), S_OK);
  LONG width = 0, height = 0;
  std::vector<BYTE> bytes = PixelsOf(bitmap, &width, &height);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 10);
  // 32 pixels of one bit fill exactly 4 bytes, so the rows need no padding.
  ASSERT_EQ(bytes.size(), 10u * 4u);
  EXPECT_EQ(bytes[0], 0);  // the first row is the bottom one: white
  IDispatch* collection = nullptr;
  ASSERT_EQ(engine->get_MemoryBitmaps(&collection), S_OK);
  IMemoryBitmaps* bitmaps = Query<IMemoryBitmaps>(collection, IID_IMemoryBitmaps);
  collection->Release();
  LONG count = 0;
  bitmaps->get_Count(&count);
  // The copy is listed as long as a client holds it. Releasing the last reference takes it off the
  // list, and the count drops to 0.
  EXPECT_EQ(count, 1);
  bitmap->Release();
  bitmaps->get_Count(&count);
  EXPECT_EQ(count, 0);
  // Whole page: the top rows are black, and come last.
  ASSERT_EQ(image->GetToMemory(II_CURRENT, nullptr, &bitmap), S_OK);
  bytes = PixelsOf(bitmap);
  // 40 pixels take 5 bytes, padded to 8 per row. Row 19 counted from the bottom is the top row of
  // the page, inside the black bar, and a set bit is black.
  EXPECT_EQ(bytes[19 * 8], 0xFF);
  bitmap->Release();
  // Scaled copies, in the session's format and in one given per call.
  TAVRRECT whole{0, 0, 0, 0};
  ASSERT_EQ(image->RenderToMemory(whole, TAVRSIZE{20, 10}, II_CURRENT, &bitmap), S_OK);
  PixelsOf(bitmap, &width, &height);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 10);
  bitmap->Release();
  // Stretching, row order, colour format and depth are given for this call alone, so the rows can
  // come top-down here while the other copies start at the bottom.
  ASSERT_EQ(image->RenderToMemoryByParams(whole, TAVRSIZE{20, 10}, II_CURRENT, STRETCH_OR, TOP_DOWN, COLOR_RGB, 1,
                                          &bitmap),
            S_OK);
  bytes = PixelsOf(bitmap);
  EXPECT_EQ(bytes[0], 0xFF);  // top-down: the black bar first
  bitmap->Release();
  // Unlike in a source rectangle, a zero in the target size does not mean "up to the edge" and is
  // refused.
  EXPECT_EQ(image->RenderToMemory(whole, TAVRSIZE{0, 10}, II_CURRENT, &bitmap),
            static_cast<HRESULT>(quenbase::API_PARAMETER_ERR));
  bitmaps->Release();
}

TEST_F(PageImageTest, RenderingDrawsIntoAMemoryDeviceContext) {
  IImage* image = Load(Barred(40, 20, 1, 300).get());
  HDC dc = CreateCompatibleDC(nullptr);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[1];
  } info{{sizeof(BITMAPINFOHEADER), 80, -40, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
  // The negative height in the header makes the bitmap top-down, so row y starts at bits + y *
  // 240: 80 pixels of 3 bytes, already a multiple of four.
  BYTE* bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                    reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_NE(target, nullptr);
  // Filled with a grey that is neither black nor white, so pixels that were not drawn can be told
  // from both.
  std::memset(bits, 0x80, 240 * 40);
  HGDIOBJ stock = SelectObject(dc, target);
  const TAVRRECT all{0, 0, 0, 0}, into{0, 0, 80, 40};
  ASSERT_EQ(image->Render(reinterpret_cast<LONG_PTR>(dc), all, into, II_CURRENT), S_OK);
  // At twice the size the bar of page rows 0 to 4 covers target rows 0 to 9.
  EXPECT_EQ(bits[2 * 240], 0);           // row 2: in the black bar, drawn twice the size
  EXPECT_EQ(bits[30 * 240 + 3 * 70], 255);  // row 30: white
  // Half the page into a corner.
  const TAVRRECT top{0, 0, 40, 10}, corner{0, 60, 20, 5};
  std::memset(bits, 0x80, 240 * 40);
  // The top 40 by 10 pixels of the page are halved into 20 by 5 pixels starting at column 60.
  ASSERT_EQ(image->Render(reinterpret_cast<LONG_PTR>(dc), top, corner, II_CURRENT), S_OK);
  // The first pixel lies outside the target corner and keeps its filler.
  EXPECT_EQ(bits[0], 0x80);
  EXPECT_EQ(bits[3 * 60], 0);
  // Target row 4 corresponds to page rows 8 and 9, below the bar, and column 79 is the last one of
  // the corner.
  EXPECT_EQ(bits[4 * 240 + 3 * 79], 255);  // the lower half of the top part is white
  HDC display = GetDC(nullptr);
  // A screen context is not drawn into: the call answers E_NOTIMPL, whereas a zero handle is an
  // invalid argument.
  EXPECT_EQ(image->Render(reinterpret_cast<LONG_PTR>(display), all, into, II_CURRENT), E_NOTIMPL);
  ReleaseDC(nullptr, display);
  EXPECT_EQ(image->Render(0, all, into, II_CURRENT), E_INVALIDARG);
  EXPECT_EQ(image->Render(0x5151, all, into, II_CURRENT), E_NOTIMPL);  // not a handle of the table
  // A bitmap must not be deleted while it is selected into a context, so the stock one is put back
  // first.
  SelectObject(dc, stock);
  DeleteObject(target);
  DeleteDC(dc);
}

TEST_F(PageImageTest, AreaOperationsCopiesAndMergesChangeThePage) {
  IImage* image = Load(Barred(40, 20, 1, 300).get());
  IImage* other = Load(OwnedPix(pixCreate(20, 20, 1)).get());  // loaded pictures have 16 pixels at least
  ASSERT_EQ(other->Invert(nullptr), S_OK);  // all black
  TAVRRECT lowerLeft{10, 0, 10, 10};
  // The null rectangles stand for the entire page on both sides.
  ASSERT_EQ(image->Copy(nullptr, other, nullptr), S_OK);  // the whole of the other page over the whole page
  std::vector<BYTE> bytes = Whole(image);
  // The first byte belongs to the bottom row, which was white before the copy.
  EXPECT_EQ(bytes[0], 0xFF);
  // Rows 10 to 19 and columns 0 to 9 become white, which includes the start of the bottom row.
  ASSERT_EQ(image->Fill(&lowerLeft, 0xFFFFFF, FILL_INSIDE), S_OK);
  bytes = Whole(image);
  // The mask 0xC0 takes the two highest bits of the byte, the two leftmost pixels.
  EXPECT_EQ(bytes[0] & 0xC0, 0);  // bottom row, first pixels white
  // The other page is still all black, so merging it brings black back into the area just made
  // white.
  ASSERT_EQ(image->Merge(nullptr, other, nullptr, 0xFFFFFF), S_OK);
  bytes = Whole(image);
  EXPECT_EQ(bytes[0] & 0xC0, 0xC0);
  EXPECT_EQ(image->Copy(nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(image->Despeckle(), S_OK);
  EXPECT_EQ(image->Erode(ERO_DIL_3), S_OK);
  EXPECT_EQ(image->Erode(static_cast<ERO_DIL_TYPE>(9)), static_cast<HRESULT>(quenbase::API_PARAMETER_ERR));
  // Both the left and the top edge lie beyond the 40 by 20 page, so the rectangle has nothing in
  // common with it.
  TAVRRECT outside{100, 100, 5, 5};
  EXPECT_EQ(image->Invert(&outside), static_cast<HRESULT>(quenbase::API_PARAMETER_ERR));
  TAVRPOINT point{4, 4}, moved{};
  // Nothing has moved or resized this page, so a point keeps its coordinates between the two
  // variants.
  ASSERT_EQ(image->TransformCoordinates(II_CURRENT, &point, II_BW, &moved), S_OK);
  EXPECT_EQ(moved.x, 4);
  EXPECT_EQ(image->TransformCoordinates(II_CURRENT, nullptr, II_BW, &moved), E_INVALIDARG);
  EXPECT_EQ(image->TransformCoordinates(II_CURRENT, &point, II_BW, nullptr), E_POINTER);
  VARIANT_BOOL fits = VARIANT_FALSE;
  ASSERT_EQ(image->MatchFileFormat(FF_TIFG4, &fits), S_OK);
  EXPECT_EQ(fits, VARIANT_TRUE);
}

TEST_F(PageImageTest, PunchHolesComeAsRectangleRecords) {
  OwnedPix page(pixCreate(300, 300, 1));
  // A filled circle of radius 12 is 2 * 12 + 1 = 25 pixels across and touches the left edge, which
  // gives the expected rectangle.
  PTA* disc = generatePtaFilledCircle(12);
  pixRenderPta(page.get(), disc, L_SET_PIXELS);
  ptaDestroy(&disc);
  pixSetResolution(page.get(), 300, 300);
  IImage* image = Load(page.get());
  SAFEARRAY* holes = nullptr;
  ASSERT_EQ(image->DetectPunchHoles(nullptr, 10, 40, &holes), S_OK);
  ASSERT_NE(holes, nullptr);
  ASSERT_EQ(holes->rgsabound[0].cElements, 1u);
  const TAVRRECT found = static_cast<const TAVRRECT*>(holes->pvData)[0];
  EXPECT_EQ(found.left, 0);
  EXPECT_EQ(found.Width, 25);
  // The records found are handed back unchanged as the list of areas to clear; a second detection
  // then finds none.
  ASSERT_EQ(image->RemovePunchHoles(holes), S_OK);
  SafeArrayDestroy(holes);
  // The old array was destroyed, so the pointer is reset before it serves as an [out] argument
  // again.
  holes = nullptr;
  ASSERT_EQ(image->DetectPunchHoles(nullptr, 10, 40, &holes), S_OK);
  // Finding nothing still yields an array, zero-based and without elements, instead of a null
  // pointer.
  EXPECT_EQ(holes->rgsabound[0].cElements, 0u);
  EXPECT_EQ(holes->rgsabound[0].lLbound, 0);
  EXPECT_EQ(image->RemovePunchHoles(holes), E_INVALIDARG);  // empty
  SafeArrayDestroy(holes);
  EXPECT_EQ(image->DetectPunchHoles(nullptr, 10, 40, nullptr), E_POINTER);
  // Regions of more than one dimension are refused, whichever of them is empty.
  for (ULONG first : {0u, 2u}) {
    // The first pass makes a 0 by 2 array and the second a 2 by 0 one.
    SAFEARRAYBOUND bounds[2] = {{first, 0}, {2 - first, 0}};
    SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(grid, nullptr);
    holes = nullptr;
    EXPECT_EQ(image->DetectPunchHoles(grid, 10, 40, &holes), E_INVALIDARG);
    // After a refusal the out pointer is still null, so there is nothing to destroy.
    EXPECT_EQ(holes, nullptr);
    SafeArrayDestroy(grid);
  }
}

TEST_F(PageImageTest, DamagedFilesLoadNoPage) {
  const std::filesystem::path damaged = std::filesystem::path(TAV_TEST_DATA) / "quenbase" / "damaged";
  for (const char* name : {"truncated.png", "corrupt-data.png", "huge.png", "bad-offset.tif", "missing-strip.tif",
                           "huge.tif", "not-an-image.tif"}) {
    // Adds the file name to any failure message within this pass of the loop.
    SCOPED_TRACE(name);
    IPage* page = nullptr;
    // Failing HRESULT values are negative, so any error code will do.
    EXPECT_LT(document->LoadImage(Bstr((damaged / name).string()), -1, -1, &page), 0);
    EXPECT_EQ(page, nullptr);
  }
  LONG count = -1;
  ASSERT_EQ(pages->get_Count(&count), S_OK);
  // Checks that a failed load leaves no half-made page behind in the collection.
  EXPECT_EQ(count, 0);
}

}  // namespace

// The current variant as the page writes it to a PNG file.
OwnedPix Saved(IPage* page, const std::string& file, LONG index = II_CURRENT) {
  // The file is read back even when saving failed; callers check the returned picture for null
  // where they depend on it.
  EXPECT_EQ(page->SaveImage(Bstr(file), FF_PNG, index, VARIANT_FALSE), S_OK);
  return OwnedPix(pixRead(file.c_str()));
}

// Black pixels of a picture within radius of a point.
int InkNear(PIX* picture, LONG x, LONG y, int radius) {
  int ink = 0;
  // Looks at a square window rather than a disc: radius 1 covers 3 by 3 = 9 pixels.
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      l_uint32 value = 0;
      // pixGetPixel reports failure for a position outside the picture, so a window across the
      // edge counts only the pixels that exist.
      if (pixGetPixel(picture, x + dx, y + dy, &value) == 0 && value == 1) ++ink;
    }
  }
  return ink;
}

TEST_F(PageImageTest, APointStaysOnItsInkAfterRotationDeskewAndCropBothWays) {
  OwnedPix page(pixCreate(300, 200, 1));
  pixSetResolution(page.get(), 300, 300);
  const std::vector<std::pair<int, int>> marks{{60, 40}, {240, 150}, {150, 100}};
  // Each mark is a black square of 9 by 9 pixels centred on its point.
  for (auto [x, y] : marks) pixRasterop(page.get(), x - 4, y - 4, 9, 9, PIX_SET, nullptr, 0, 0);
  IImage* image = Load(page.get());
  IPage* owner = Item(0);
  // The three changes are applied on top of each other, so a point has to be carried through a
  // rotation, a deskew and a crop in the right order.
  ASSERT_EQ(image->Rotate(ROT_RIGHT), S_OK);
  ASSERT_EQ(image->Deskew(70), S_OK);  // about 4 degrees
  ASSERT_EQ(image->AutoCrop(3, 7, 0), S_OK);
  OwnedPix current = Saved(owner, folder + "/current.png");
  ASSERT_NE(current, nullptr);
  // The quarter turn made the page 200 pixels wide, so a smaller width shows that the crop removed
  // something.
  EXPECT_LT(pixGetWidth(current.get()), 200);  // cropped
  for (auto [x, y] : marks) {
    TAVRPOINT original{x, y}, moved{}, back{};
    ASSERT_EQ(image->TransformCoordinates(II_ORIGINAL, &original, II_CURRENT, &moved), S_OK);
    // Eight of the nine pixels around the moved point must be black, which allows for one pixel
    // lost at a mark's edge by the rotation.
    EXPECT_GE(InkNear(current.get(), moved.x, moved.y, 1), 8) << x << "," << y << " -> " << moved.x << "," << moved.y;
    ASSERT_EQ(image->TransformCoordinates(II_CURRENT, &moved, II_ORIGINAL, &back), S_OK);
    // Going there and back rounds to whole pixels twice, so a difference of one pixel is accepted.
    EXPECT_LE(std::abs(back.x - x), 1);
    EXPECT_LE(std::abs(back.y - y), 1);
  }
  owner->Release();
}

// True when a shell command succeeds.
bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// Two pictures with the same colour at every pixel.
bool SameColours(PIX* a, PIX* b) {
  // Both pictures are brought to 32 bits, so a bitonal, paletted or grey picture can be compared
  // with a copy read back in another depth.
  OwnedPix ca(pixConvertTo32(a)), cb(pixConvertTo32(b));
  l_int32 same = 0;
  // pixEqual returns 0 when the comparison itself worked; the answer is in same. A picture that
  // could not be converted counts as different.
  return ca && cb && pixEqual(ca.get(), cb.get(), &same) == 0 && same;
}

// The PCX pages of a DCX file, split by its table of offsets.
std::vector<std::string> SplitDcx(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads four bytes as a number in the byte order of the machine, copied out because the buffer
  // holds chars.
  auto at = [&](size_t i) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + i, 4);
    return v;
  };
  std::vector<std::string> pages;
  // A file too short for the marker and one offset, or with another marker, gives no pages.
  if (bytes.size() < 8 || at(0) != 987654321u) return pages;
  std::vector<uint32_t> offsets;
  // The table starts after the marker and ends at the first zero offset.
  for (size_t i = 4; i + 4 <= bytes.size() && at(i) != 0; i += 4) offsets.push_back(at(i));
  for (size_t p = 0; p < offsets.size(); ++p) {
    // A page runs up to the start of the next one, and the last runs to the end of the file.
    const size_t end = p + 1 < offsets.size() ? offsets[p + 1] : bytes.size();
    pages.push_back(path + "." + std::to_string(p) + ".pcx");
    // The temporary stream is closed at the end of this statement, so the page is complete on disk
    // before another program reads it.
    std::ofstream(pages.back(), std::ios::binary).write(bytes.data() + offsets[p], static_cast<std::streamsize>(end - offsets[p]));
  }
  return pages;
}

TEST_F(PageImageTest, RunLengthFormatsAreWrittenAndReadBackByNetpbmPixelForPixel) {
  // Bitonal, grey with few levels, paletted colour and full colour pages.
  OwnedPix bitonal = Barred(64, 40, 1, 300);
  // A block away from the bar gives rows with several runs, not only rows of a single colour.
  pixRasterop(bitonal.get(), 5, 20, 7, 9, PIX_SET, nullptr, 0, 0);
  // x / 8 runs from 0 to 7 and gives eight levels, 0 to 224. Adding 15 below row 20 doubles them
  // to 16, the most that a four-bit format can hold.
  OwnedPix grey(pixCreate(61, 33, 8));
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 61; ++x) pixSetPixel(grey.get(), x, y, static_cast<l_uint32>((x / 8) * 32 + (y > 20 ? 15 : 0)));
  // Red grows with x and green with y, so each of the 1350 pixels has its own colour. That is more
  // than a palette of 256 entries can take, and the page is therefore tried only in PCX.
  OwnedPix colour(pixCreate(45, 30, 32));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 45; ++x) {
      l_uint32 value = 0;
      composeRGBPixel(x * 5, y * 8, 255 - x * 5, &value);
      pixSetPixel(colour.get(), x, y, value);
    }
  struct Case {
    const char* name;
    PIX* picture;
    std::vector<LONG> formats;  // each written exactly
  } cases[] = {{"bitonal", bitonal.get(), {FF_PCX, FF_BMP_RLE4, FF_BMP_RLE8}},
               {"grey", grey.get(), {FF_PCX, FF_BMP_RLE4, FF_BMP_RLE8}},  // 16 levels
               {"colour", colour.get(), {FF_PCX}}};
  for (const Case& c : cases) {
    pixSetResolution(c.picture, 300, 300);
    Load(c.picture);
    // The page just loaded is the last one.
    IPage* page = Item(static_cast<LONG>(images.size() - 1));
    for (LONG format : c.formats) {
      const std::string file = folder + "/" + c.name + std::to_string(format);
      const std::string pnm = file + ".pnm";
      VARIANT_BOOL fits = VARIANT_FALSE;
      ASSERT_EQ(images.back()->MatchFileFormat(static_cast<IMF_FORMAT>(format), &fits), S_OK);
      EXPECT_EQ(fits, VARIANT_TRUE);
      ASSERT_EQ(page->SaveImage(Bstr(file), format, II_CURRENT, VARIANT_FALSE), S_OK) << c.name << " " << format;
      const std::string reader = format == FF_PCX ? "pcxtoppm" : "bmptopnm";
      // The converter has to accept the file as well: a non-zero exit status fails the test before
      // any pixels are compared.
      ASSERT_TRUE(Shell(reader + " '" + file + "' > '" + pnm + "'")) << c.name << " " << format;
      OwnedPix back(pixRead(pnm.c_str()));
      // Compared with the source picture rather than with the page, so a loss in loading would
      // show as well as one in saving.
      EXPECT_TRUE(SameColours(back.get(), c.picture)) << c.name << " " << format;
    }
    page->Release();
  }
  // A DCX file takes the pages one after the other.
  IPage* first = Item(0);
  IPage* second = Item(1);
  const std::string dcx = folder + "/pages.dcx";
  ASSERT_EQ(first->SaveImage(Bstr(dcx), FF_DCX, II_CURRENT, VARIANT_FALSE), S_OK);
  // The last argument appends to the file, where false in the first call starts it. Overwriting
  // would leave one page instead of two.
  ASSERT_EQ(second->SaveImage(Bstr(dcx), FF_DCX, II_CURRENT, VARIANT_TRUE), S_OK);
  const std::vector<std::string> pages = SplitDcx(dcx);
  ASSERT_EQ(pages.size(), 2u);
  for (size_t i = 0; i < pages.size(); ++i) {
    ASSERT_TRUE(Shell("pcxtoppm '" + pages[i] + "' > '" + pages[i] + ".pnm'"));
    OwnedPix back(pixRead((pages[i] + ".pnm").c_str()));
    // The pages must come back in the order they were saved: the bitonal one first, then the grey
    // one.
    EXPECT_TRUE(SameColours(back.get(), i == 0 ? bitonal.get() : grey.get())) << i;
  }
  // Formats no writer exists for here are not offered.
  for (IMF_FORMAT format : {FF_JBIG2_LOSSLESS, FF_JBIG2_LOSSY, FF_MAX_MIN, FF_MAX_GOOD, FF_MAX_LOSSLESS}) {
    // Starts as true, so the false expected below must come from the call, which succeeds even for
    // a format that is not offered.
    VARIANT_BOOL fits = VARIANT_TRUE;
    ASSERT_EQ(images.front()->MatchFileFormat(format, &fits), S_OK);
    EXPECT_EQ(fits, VARIANT_FALSE) << format;
  }
  first->Release();
  second->Release();
}

// A grey or colour page: a dark bar with light holes, and dark specks on the white.
OwnedPix Specked(int depth) {
  OwnedPix page(pixCreate(120, 80, depth));
  // 32-bit pixels hold red in the highest byte and leave the lowest unused, so white is
  // 0xFFFFFF00.
  pixSetAllArbitrary(page.get(), depth == 32 ? 0xFFFFFF00 : 255);
  const l_uint32 dark = depth == 32 ? 0x20304000 : 40;
  // A box on the stack with x, y, width, height and a reference count of 1; it must not be passed
  // to boxDestroy.
  BOX bar{10, 10, 100, 20, 1};
  pixSetInRectArbitrary(page.get(), &bar, dark);
  for (auto [x, y] : {std::pair{30, 50}, {70, 60}, {100, 45}}) pixSetPixel(page.get(), x, y, dark);  // specks
  // The hole lies within the bar, which covers columns 10 to 109 and rows 10 to 29.
  pixSetPixel(page.get(), 40, 20, depth == 32 ? 0xFFFFFF00 : 255);                                    // a hole
  pixSetResolution(page.get(), 300, 300);
  return page;
}

bool Light(PIX* picture, int x, int y) {
  // Works for both depths by reducing the picture to 8-bit grey; values above 128 count as light.
  OwnedPix grey(pixConvertTo8(picture, 0));
  l_uint32 value = 0;
  pixGetPixel(grey.get(), x, y, &value);
  return value > 128;
}

TEST_F(PageImageTest, DespeckleCleansGreyAndColourPagesByTheirMethod) {
  for (int depth : {8, 32}) {
    OwnedPix page = Specked(depth);
    IImage* image = Load(page.get());
    // Saving goes through the page, so the owner of the image just loaded is fetched by its
    // position.
    IPage* owner = Item(static_cast<LONG>(images.size() - 1));
    ASSERT_EQ(image->Despeckle(), S_OK);
    OwnedPix cleaned = Saved(owner, folder + "/despeckled" + std::to_string(depth) + ".png");
    ASSERT_NE(cleaned, nullptr);
    // Cleaning must not change the kind of page: grey stays at 8 bits, and any other depth read
    // back is counted as colour.
    EXPECT_EQ(pixGetDepth(cleaned.get()) == 8 ? 8 : 32, depth);
    for (auto [x, y] : {std::pair{30, 50}, {70, 60}, {100, 45}}) EXPECT_TRUE(Light(cleaned.get(), x, y)) << depth;
    EXPECT_FALSE(Light(cleaned.get(), 20, 15)) << depth;  // the bar stays
    EXPECT_TRUE(Light(cleaned.get(), 40, 20)) << depth;   // and its hole: black specks only
    // Salt fills the light hole in the dark bar and leaves the rest.
    ASSERT_EQ(image->DespeckleByMethod(nullptr, DESPECKLE_SALT, 2), S_OK);
    OwnedPix salted = Saved(owner, folder + "/salted" + std::to_string(depth) + ".png");
    // The light pixel in the bar has now taken the dark surroundings, the opposite of what the
    // first despeckling left.
    EXPECT_FALSE(Light(salted.get(), 40, 20)) << depth;
    EXPECT_FALSE(Light(salted.get(), 20, 15)) << depth;
    // A point on the white background, away from the bar and the former specks.
    EXPECT_TRUE(Light(salted.get(), 60, 70)) << depth;
    owner->Release();
  }
}

TEST_F(PageImageTest, ResolutionEnhancementDoublesALowResolutionPageMadeBlackAndWhite) {
  OwnedPix grey(pixCreate(80, 50, 8));
  pixSetAllArbitrary(grey.get(), 255);
  BOX bar{10, 10, 60, 8, 1};
  pixSetInRectArbitrary(grey.get(), &bar, 0);
  pixSetResolution(grey.get(), 100, 100);
  for (IMG_RESENH enhancement : {RE_NO, RE_YES}) {
    // Each pass loads the grey picture as a new page, so the second conversion does not start from
    // the result of the first.
    IImage* image = Load(grey.get());
    ASSERT_EQ(image->Convert2BW(CNV_AUTO, 50, 128, enhancement), S_OK);
    IImageInfo* info = InfoOf(image);
    // Enhancement doubles both the pixels and the resolution, 80 to 160 wide and 100 to 200 dpi,
    // so the page keeps its physical size.
    const LONG factor = enhancement == RE_NO ? 1 : 2;
    EXPECT_EQ(Property(info, u"Width"), 80 * factor);
    EXPECT_EQ(Property(info, u"DPIX"), 100 * factor);
    EXPECT_EQ(Property(info, u"BitsPerPixel"), 1);
    info->Release();
    // The original's points are found on the enlarged page.
    TAVRPOINT point{20, 14}, moved{};
    ASSERT_EQ(image->TransformCoordinates(II_ORIGINAL, &point, II_CURRENT, &moved), S_OK);
    // Pixel 20 has its centre at 20.5, and 20.5 * 2 = 41; doubling the bare coordinate would give
    // 40.
    EXPECT_EQ(moved.x, enhancement == RE_NO ? 20 : 41);  // the centre of pixel 20
  }
}
