/*
 * Answers questions about a page's image, copies it into memory bitmaps and draws it into a device
 * context. FinalConstruct obtains the hub page and the session number from the owning page; the
 * calls that read the image then fetch the engine page handle through EnginePage and carry one
 * HRESULT from step to step, so that the first failure skips the remaining engine calls. HubResult
 * records that failure under the calling method. The copies share a path: describe the image, fix
 * the area, cut out a block, and hand its pixels, palette and description to AddBitmap.
 */
#include "KitImage.h"

#include <cstdlib>
#include <cstring>

#include "ImageData.h"
#include "ImageInfo.h"
#include "Page.h"
#include "Quenbase.h"
#include "core/ByteArray.h"
#include "core/FuncTrace.h"

namespace {

// Frees an engine pixel block when it goes.
struct EngineBlock {
  // Filled in by the engine, which allocates the block. Being freed by the destructor, it stays
  // valid until the end of the method that declares it, after the last use of the pixels.
  BYTE* bits = nullptr;
  ~EngineBlock() { kRecFree(bits); }
};

// The colour table of a rendered block: white and black for 1 bit per pixel, the engine's
// palette for paletted blocks, a gray ramp for 8-bit gray; 0xFF bytes otherwise.
void FillColourTable(RGBQUAD* table, WORD bitsPerPixel, const BYTE* palette) {
  std::memset(table, 0xFF, 256 * sizeof(RGBQUAD));
  if (bitsPerPixel == 1) {
    table[0] = RGBQUAD{255, 255, 255, 0};
    table[1] = RGBQUAD{0, 0, 0, 0};
  } else if (bitsPerPixel <= 8 && palette) {
    // RGBQUAD starts with blue, while the palette is read as red, green, blue triples: entry 2
    // takes its red from byte 6, green from byte 7 and blue from byte 8. All 256 entries are read,
    // so palette must have 768 bytes even for a 4-bit image.
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0};
  } else if (bitsPerPixel == 8) {
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
}

}  // namespace

CKitImage::CKitImage() {
  TAV_TRACE("CKitImage.CKitImage", "");
  TAV_INFO(" Return ", S_OK);
}

CKitImage::~CKitImage() {
  TAV_TRACE("CKitImage.~CKitImage", "");
  m_Page.clear();
  TAV_INFO(" Return ", S_OK);
}

HRESULT CKitImage::FinalConstruct() {
  TAV_TRACE("CKitImage.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  ATL::CComPtr<_IPrivatePage> page;
  // The COM map of this class has no _IPrivatePage, so the query is answered by the page that owns
  // this object. The hub page and the session number both come from that interface, and without
  // them creation fails.
  if (SUCCEEDED(hr)) hr = Self()->QueryInterface(IID__IPrivatePage, reinterpret_cast<void**>(&page));
  ATL::CComPtr<IUnknown> hubPage;
  if (SUCCEEDED(hr)) hr = page->get_PAGEPtr(&hubPage);
  m_Page = hubPage.p;  // whatever was obtained
  if (SUCCEEDED(hr)) hr = m_Page.resolve();
  if (SUCCEEDED(hr)) hr = page->get_SessionID(&m_SessionID);
  TAV_INFO(" Return ", hr);
  TAV_EXIT(hr);
}

void CKitImage::FinalRelease() {
  TAV_TRACE("CKitImage.FinalRelease", "");
  m_Page.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ", S_OK);
}

// Success guarantees a handle that is not null, so callers test only the result. An empty hub
// page, a missing kernel page and a page without image all give E_FAIL. The handle is borrowed:
// callers use it for the current call and do not free it.
HRESULT CKitImage::EnginePage(const DM::IP<DM::IDMPage>& page, HPAGE& handle) {
  handle = nullptr;
  if (!page) return E_FAIL;
  DM::IP<DM::IDMKernelPage> kernel;
  HRESULT hr = page->GetKernelPage(&kernel);
  if (SUCCEEDED(hr) && !kernel) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = kernel->GetHPage(&handle);
  if (SUCCEEDED(hr) && !handle) hr = E_FAIL;  // a page without image
  return hr;
}

// The image must be described first, because the open edges of the rectangle are taken from its
// width and height. On failure area stays all zero. An edge beyond the image is not cut back.
HRESULT CKitImage::AreaOf(const DM::IP<DM::IDMPage>& page, const TAVRRECT* rect, RECT& area) {
  area = RECT{0, 0, 0, 0};
  HPAGE handle = nullptr;
  HRESULT hr = EnginePage(page, handle);
  IMG_INFO record{};
  if (SUCCEEDED(hr)) hr = kRecGetImgInfo(m_SessionID, handle, quenbase::II_CURRENT, &record);
  if (SUCCEEDED(hr)) GetImgRect(area, rect, record);
  return hr;
}

HRESULT CKitImage::HubResult(const CFuncTrace& _tavTrace, HRESULT hr) {
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

// ---------------------------------------------------------------------------
// Description.

STDMETHODIMP CKitImage::get_ImageInfo(IMAGEINDEX Image, IImageInfo** ImageInfo) {
  TAV_TRACE("KitImage.get_ImageInfo", "LPIIMAGEINFO=0x%x", ImageInfo);
  HPAGE handle = nullptr;
  HRESULT hr = EnginePage(handle);
  IMG_INFO record{};
  // Image selects which of the page's images is described; AreaOf, by contrast, asks for the
  // current one.
  if (SUCCEEDED(hr)) hr = kRecGetImgInfo(m_SessionID, handle, Image, &record);
  if (SUCCEEDED(hr)) hr = ImageData::NewImageInfo(record, ImageInfo);
  TAV_RETURN(HubResult(_tavTrace, hr));
}

STDMETHODIMP CKitImage::get_Paletted(IMAGEINDEX Image, VARIANT_BOOL* Paletted) {
  TAV_TRACE("KitImage.get_Paletted", "Paletted=0x%x", Paletted);
  if (!Paletted) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  int flag = 0;
  // EngineFlag fetches the page handle, runs the question and writes Paletted only on success.
  const HRESULT hr = EngineFlag(
      [&](HPAGE handle, int& answer) { return kRecIsImgPalette(m_SessionID, handle, Image, &answer); }, flag, Paletted);
  TAV_NOTE(": <bPaletted = ", flag, ">");
  TAV_RETURN(HubResult(_tavTrace, hr));
}

STDMETHODIMP CKitImage::get_Palette(IMAGEINDEX Image, VARIANT* Palette) {
  TAV_TRACE("KitImage.get_Palette", "Palette=0x%x", Palette);
  if (!Palette) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  HPAGE handle = nullptr;
  HRESULT hr = EnginePage(handle);
  ATL::CComVariant local;
  // The palette is built in a local variant, so a failure leaves the caller's variant as it was.
  if (SUCCEEDED(hr)) hr = ImageData::GetImgPaletteVariant(handle, m_SessionID, Image, &local);
  if (SUCCEEDED(hr)) {
    // Frees what the caller's variant held, which must therefore be initialized. The assignment
    // that follows copies the variant bit by bit, so for a moment two variants own the same array;
    // marking local empty keeps its destructor from freeing the caller's palette.
    VariantClear(Palette);
    *Palette = local;
    local.vt = VT_EMPTY;  // moved
  }
  TAV_RETURN(HubResult(_tavTrace, hr));
}

STDMETHODIMP CKitImage::get_Engine(IEngine** Engine) {
  // IEngine is not in this class's COM map either, so the request goes on to the owning page, as
  // it does for the document below.
  TAV_TRACE("KitImage.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CKitImage::get_Document(IDocument** Document) {
  TAV_TRACE("KitImage.get_Document", "LPIDOCUMENT=0x%x", Document);
  TAV_RETURN(QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
}

STDMETHODIMP CKitImage::put_Resolution(TAVRSIZE Resolution) {
  TAV_TRACE("CKitImage.put_Resolution", "");
  const SIZE dpi{Resolution.cx, Resolution.cy};
  HRESULT hr = m_Page ? m_Page->SetResolution(&dpi) : E_FAIL;
  if (FAILED(hr)) TAV_ERROR(": failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitImage::MatchFileFormat(IMF_FORMAT ImgFileFormat, VARIANT_BOOL* Enable) {
  TAV_TRACE("KitImage.MatchFileFormat", "IMF_FORMAT=%l, Enable=0x%x", ImgFileFormat, Enable);
  if (!Enable) {
    TAV_ERROR(": Enable is invalid parameter!");
    TAV_RETURN(E_POINTER);
  }
  int flag = 0;
  const HRESULT hr = EngineFlag(
      [&](HPAGE handle, int& answer) {
        // The question concerns the current image, since the method takes no image index.
        return kRecMatchImgFileFormat(m_SessionID, handle, quenbase::II_CURRENT, ImgFileFormat, &answer);
      },
      flag, Enable);
  if (SUCCEEDED(hr)) TAV_NOTE(": <eImgFileFormat = ", ImgFileFormat, "> <bEnable = ", flag, ">");
  TAV_RETURN(HubResult(_tavTrace, hr));
}

STDMETHODIMP CKitImage::TransformCoordinates(IMAGEINDEX SrcImage, TAVRPOINT* Point, IMAGEINDEX DstImage,
                                             TAVRPOINT* Trans) {
  TAV_TRACE("KitImage.TransformCoordinates", "SrcImage=%l, Point=0x%x, DstImage=%l, Trans=0x%x", SrcImage, Point,
            DstImage, Trans);
  if (!Point) {
    TAV_ERROR(": Point is invalid parameter!");
    TAV_RETURN(E_INVALIDARG);
  }
  if (!Trans) {
    TAV_ERROR(": Trans is invalid parameter!");
    TAV_RETURN(E_POINTER);
  }
  HPAGE handle = nullptr;
  HRESULT hr = EnginePage(handle);
  POINT point{Point->x, Point->y};
  // The engine takes the target image before the source image, the reverse of this method's
  // parameters. It converts the point in place, so a copy is passed: Point stays unchanged, and
  // Trans is written only on success.
  if (SUCCEEDED(hr)) hr = kRecTransformCoordinates(handle, DstImage, SrcImage, 1, &point);
  if (SUCCEEDED(hr)) *Trans = TAVRPOINT{point.x, point.y};
  TAV_RETURN(HubResult(_tavTrace, hr));
}

STDMETHODIMP CKitImage::GetOrigin(BSTR* Source, LONG* PageNamber) {
  TAV_TRACE("KitImage.GetOrigin", "");
  if (!Source || !PageNamber) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::ICVVar> source;
  LONG number = -1;
  HRESULT hr = m_Page ? m_Page->GetOrigin(&source, &number) : E_FAIL;
  const OLECHAR* text = nullptr;
  // A page without a source skips this call and leaves text null; the caller then gets a null
  // string together with the page number, and the call still succeeds.
  if (SUCCEEDED(hr) && source) hr = source->GetAsString(&text);
  if (SUCCEEDED(hr)) {
    BSTR copy = text ? SysAllocString(text) : nullptr;
    if (text && !copy) hr = E_OUTOFMEMORY;
    // Both outputs are written together or not at all. The string now belongs to the caller, who
    // frees it with SysFreeString.
    if (SUCCEEDED(hr)) *Source = copy, *PageNamber = number;
  }
  TAV_RETURN(HubResult(_tavTrace, hr));
}

// ---------------------------------------------------------------------------
// Copies into memory bitmaps.

HRESULT CKitImage::AddBitmap(IImageInfo* info, VARIANT& pixels, VARIANT& palette, IMemoryBitmap** bitmap) {
  // The collection is reached through the owning page. Adding the bitmap there, instead of
  // creating it alone, is what lists it.
  ATL::CComPtr<IMemoryBitmaps> bitmaps;
  HRESULT hr = QueryInterface(IID_IMemoryBitmaps, reinterpret_cast<void**>(&bitmaps));
  if (SUCCEEDED(hr)) hr = bitmaps->Add(info, pixels, palette, bitmap);
  return hr;
}

// Copies in two stages: the area is cut out unscaled, then put into a temporary engine image, from
// which GetImgBitmap takes pixels, palette and description together.
STDMETHODIMP CKitImage::GetToMemory(IMAGEINDEX Image, TAVRRECT* Rect, IMemoryBitmap** MemoryBitmap) {
  TAV_TRACE("KitImage.GetToMemory", "Image=%l, Rect=0x%x, LPIMEMORYBITMAP=0x%x", Image, Rect, MemoryBitmap);
  HPAGE handle = nullptr;
  HRESULT hr = EnginePage(handle);
  IMG_INFO record{};
  if (SUCCEEDED(hr)) hr = kRecGetImgInfo(m_SessionID, handle, Image, &record);
  RECT area{};
  // Runs even after a failure, when record is still all zero; it touches only local data, and the
  // engine calls below are then skipped.
  GetImgRect(area, Rect, record);
  EngineBlock block;
  // The null size means no scaling. The call also rewrites record, which from here on describes
  // the cut-out area, and the temporary image is created with those measures.
  if (SUCCEEDED(hr)) hr = kRecGetImgArea(m_SessionID, handle, Image, &area, nullptr, &record, &block.bits);
  HIMG copy = nullptr;
  if (SUCCEEDED(hr))
    hr = kRecCreateImg(m_SessionID, record.Width, record.Height, record.DPIX, record.DPIY, record.BitsPerPixel, &copy);
  if (SUCCEEDED(hr)) hr = kRecPutImgArea(m_SessionID, &record, block.bits, copy, 0, 0, nullptr);
  int paletted = 0;
  if (SUCCEEDED(hr)) hr = kRecIsImgPalette(m_SessionID, handle, Image, &paletted);
  // The palette is fetched from the page's image and set on the copy separately, as 256 entries of
  // 3 bytes.
  if (SUCCEEDED(hr) && paletted) {
    BYTE palette[768];
    hr = kRecGetImgPalette(m_SessionID, handle, Image, palette);
    if (SUCCEEDED(hr)) hr = kRecSetImgPalette(copy, palette);
  }
  ATL::CComVariant pixels, palette;
  ATL::CComPtr<IImageInfo> info;
  if (SUCCEEDED(hr)) hr = ImageData::GetImgBitmap(copy, m_SessionID, quenbase::II_CURRENT, &pixels, &palette, &info);
  if (SUCCEEDED(hr)) hr = AddBitmap(info, pixels, palette, MemoryBitmap);
  // No step above returns early, so this one call frees the temporary image on success and on
  // failure alike.
  if (copy) kRecFreeImg(copy);
  TAV_RETURN(HubResult(_tavTrace, hr));
}

template <class Read>
HRESULT CKitImage::AreaToMemory(const TAVRRECT& source, LONG index, Read read, IMemoryBitmap** bitmap) {
  // The record has two meanings in turn: first the source image, whose size closes the open edges
  // of the area, then the block that read delivers. Everything after read depends on the second.
  HPAGE handle = nullptr;
  HRESULT hr = EnginePage(handle);
  IMG_INFO record{};
  if (SUCCEEDED(hr)) hr = kRecGetImgInfo(m_SessionID, handle, index, &record);
  RECT area{};
  GetImgRect(area, &source, record);
  EngineBlock block;
  if (SUCCEEDED(hr)) hr = read(handle, area, record, block.bits);
  ATL::CComPtr<IImageInfo> info;
  if (SUCCEEDED(hr)) hr = ImageData::NewImageInfo(record, &info);
  uint64_t bytes = 0;
  // Checks the record before its size is used to read the block: 50 rows of 300 bytes give 15000,
  // and a row too short for its pixels ends the call here.
  if (SUCCEEDED(hr)) hr = GetImgInfoSize(record, &bytes);
  ATL::CComVariant pixels, palette;
  if (SUCCEEDED(hr)) hr = ByteArray::Create(pixels, bytes, block.bits);
  if (SUCCEEDED(hr) && record.IsPalette) hr = ImageData::GetImgPaletteVariant(handle, m_SessionID, index, &palette);
  if (SUCCEEDED(hr)) hr = AddBitmap(info, pixels, palette, bitmap);
  return hr;
}

STDMETHODIMP CKitImage::RenderToMemory(TAVRRECT SourceRect, TAVRSIZE DestSize, IMAGEINDEX Image,
                                       IMemoryBitmap** MemoryBitmap) {
  TAV_TRACE("KitImage.RenderToMemory", "");
  const SIZE size{DestSize.cx, DestSize.cy};
  auto read = [&](HPAGE handle, RECT& area, IMG_INFO& record, BYTE*& block) {
    // Memory format and stretch mode are settings of the session, not arguments of kRecGetImgArea,
    // so both must be made before the area is cut out.
    HRESULT hr = ImageData::SetMemoryFormat(m_SessionID);
    if (SUCCEEDED(hr)) hr = kRecSetImgStretchMode(m_SessionID, quenbase::STRETCH_AVG);
    if (SUCCEEDED(hr)) hr = kRecGetImgArea(m_SessionID, handle, Image, &area, &size, &record, &block);
    return hr;
  };
  TAV_RETURN(HubResult(_tavTrace, AreaToMemory(SourceRect, Image, read, MemoryBitmap)));
}

STDMETHODIMP CKitImage::RenderToMemoryByParams(TAVRRECT SourceRect, TAVRSIZE DestSize, IMAGEINDEX Image,
                                               IMG_STRETCHMODE StretchMode, IMG_LINEORDER LineOrder,
                                               IMG_RGBORDER RGBOrder, VARIANT_BOOL Strict,
                                               IMemoryBitmap** MemoryBitmap) {
  TAV_TRACE("KitImage.RenderToMemoryByParams", "");
  const SIZE size{DestSize.cx, DestSize.cy};
  auto read = [&](HPAGE handle, RECT& area, IMG_INFO& record, BYTE*& block) -> HRESULT {
    // Here stretch mode, line order and colour order travel as arguments, so no session setting is
    // changed first. Strict counts only when it is exactly VARIANT_TRUE, which is -1; a 1 is
    // passed on as 0.
    return kRecGetImgAreaEx(m_SessionID, handle, Image, &area, &size, StretchMode, LineOrder, RGBOrder,
                            Strict == VARIANT_TRUE ? 1 : 0, quenbase::PAD_DWORDBOUNDARY, &record, &block);
  };
  TAV_RETURN(HubResult(_tavTrace, AreaToMemory(SourceRect, Image, read, MemoryBitmap)));
}

// ---------------------------------------------------------------------------
// Drawing into a device context of the platform's handle table.

STDMETHODIMP CKitImage::Render(LONG_PTR DC, TAVRRECT SourceRect, TAVRRECT DestRect, IMAGEINDEX Image) {
  TAV_TRACE("KitImage.Render", "");
  HDC dc = reinterpret_cast<HDC>(DC);
  // Both refusals come before any engine work: a null handle gives E_INVALIDARG, a context without
  // a bitmap E_NOTIMPL.
  if (!dc) return _tavTrace.Exit(E_INVALIDARG, __LINE__);
  // Only a device context with a bitmap (a memory one) can be drawn into; the table answers
  // null for any other handle.
  if (!GetCurrentObject(dc, OBJ_BITMAP)) return _tavTrace.Exit(E_NOTIMPL, __LINE__);
  const SIZE size{DestRect.Width, DestRect.Height};
  HPAGE handle = nullptr;
  HRESULT hr = EnginePage(handle);
  IMG_INFO record{};
  if (SUCCEEDED(hr)) hr = kRecGetImgInfo(m_SessionID, handle, Image, &record);
  RECT area{};
  GetImgRect(area, &SourceRect, record);
  if (SUCCEEDED(hr)) hr = ImageData::SetMemoryFormat(m_SessionID);
  if (SUCCEEDED(hr)) hr = kRecSetImgStretchMode(m_SessionID, quenbase::STRETCH_AVG);
  EngineBlock block;
  if (SUCCEEDED(hr)) hr = kRecGetImgArea(m_SessionID, handle, Image, &area, &size, &record, &block.bits);
  struct {
    // BITMAPINFO declares a single colour, so this struct supplies the header with room for all
    // 256 right behind it. Zero initialization leaves biClrUsed at 0, which means the full table
    // for the depth.
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  BYTE palette[768];
  const bool paletted = SUCCEEDED(hr) && record.IsPalette;
  if (paletted) hr = kRecGetImgPalette(m_SessionID, handle, Image, palette);
  if (SUCCEEDED(hr)) {
    info.header.biSize = sizeof info.header;
    info.header.biWidth = record.Width;
    // A positive height tells StretchDIBits that the first row in memory is the lowest one, so the
    // block must be stored in that order.
    info.header.biHeight = record.Height;  // bottom-up rows
    info.header.biPlanes = 1;
    info.header.biBitCount = record.BitsPerPixel;
    info.header.biCompression = BI_RGB;
    FillColourTable(info.colors, record.BitsPerPixel, paletted ? palette : nullptr);
    // The area was already requested at the size of DestRect, so the engine does the scaling and
    // its averaging mode applies. A result of 0 means that nothing was drawn.
    if (StretchDIBits(dc, DestRect.left, DestRect.top, DestRect.Width, DestRect.Height, 0, 0, record.Width,
                      record.Height, block.bits, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                      SRCCOPY) == 0)
      hr = E_FAIL;
  }
  TAV_RETURN(HubResult(_tavTrace, hr));
}
