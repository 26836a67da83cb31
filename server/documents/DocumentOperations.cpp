// The document's operations that load, save, recognise and convert, each run as an instant
// workflow of the document's workflow handler, and the operations of the same family that
// work on the hub document or the engine directly.
#include "Document.h"

#include "Quenbase.h"
#include "core/FuncTrace.h"
#include "pages/ImageInfo.h"

namespace {

constexpr LONG kAfterLastPage = -1;

// The engine's memory image format for every exchange of pixels: bottom-up rows padded to
// 4 bytes, B-G-R.
constexpr int kBottomUp = 1, kPadDword = 4, kColorBgr = 1;
constexpr ULONG kPaletteBytes = 768;

// The colour-format code of a thumbnail record for an image's bits per pixel.
LONG ThumbnailColorFormat(WORD bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      return 0x301;
    case 4:
      return 0x802;
    case 8:
      return 0x1002;
    case 24:
      return 0x3103;
    default:
      return 0x3003;
  }
}

// The array a VARIANT holds (a VT_BYREF one followed), or null.
SAFEARRAY* ArrayOf(const VARIANT& value) {
  if (!(value.vt & VT_ARRAY)) return nullptr;
  if (value.vt & VT_BYREF) return value.pparray ? *value.pparray : nullptr;
  return value.parray;
}

// The byte count of a one-dimensional array of bytes; false for anything else.
bool ByteArraySize(const VARIANT& value, SAFEARRAY*& array, uint64_t& bytes) {
  array = ArrayOf(value);
  VARTYPE vt = VT_EMPTY;
  if (!array || (value.vt & VT_TYPEMASK) != VT_UI1 || SafeArrayGetDim(array) != 1 ||
      FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_UI1 || array->cbElements != 1)
    return false;
  bytes = array->rgsabound[0].cElements;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Operations on the hub document itself.

STDMETHODIMP CKitDocument::ClearModified() {
  TAV_TRACE("KitDocument.ClearModified", "");
  DM::IP<DM::IDMDocument> document = HubDocument();
  const HRESULT hr = document ? document->SetModified(0) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::CleanBuffers() {
  TAV_TRACE("KitDocument.CleanBuffers", "");
  DM::IP<DM::IDMDocument> document = HubDocument();
  const HRESULT hr = document ? document->CleanBuffers() : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::SetThumbnailImgInfo(IImageInfo* Info, OLE_COLOR Color) {
  TAV_TRACE("KitDocument.SetThumbnailImgInfo", "pInfo=0x%x, Color=%l", Info, Color);
  IMG_INFO record = {};
  HRESULT hr = GetImgInfo(Info, &record);
  DM::IP<DM::IDMDocument> document = HubDocument();
  if (SUCCEEDED(hr) && !document) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    const DM::DMThumbInfo thumbnail = {record.Width, record.Height, record.DPIX, record.DPIY, record.BytesPerLine,
                                       ThumbnailColorFormat(record.BitsPerPixel)};
    hr = document->SetThumbnailImgInfo(&thumbnail, Color);
  }
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecSetThumbnailImgInfo failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  TAV_RETURN(document->SetModified(1));
}

// The pixels are checked against their description before the engine reads them: a byte
// array of exactly Height x BytesPerLine bytes (a row long enough for its pixels), and a
// palette of 0 or 768 bytes. The engine keeps no palette of its own, so a bitmap that brings
// one is refused rather than loaded with other colours.
HRESULT CKitDocument::LoadBitmapPage(IMemoryBitmap* bitmap, LONG position, IPage** page) {
  DM::IP<DM::IDMDocument> document = HubDocument();
  DM::IP<DM::IDMPages> hubPages;
  HRESULT hr = document ? document->GetPages(&hubPages) : E_FAIL;
  ATL::CComPtr<IPages> pages;
  if (SUCCEEDED(hr)) hr = QueryInterface(IID_IPages, reinterpret_cast<void**>(&pages));
  ATL::CComVariant pixels, palette;
  ATL::CComPtr<IImageInfo> info;
  if (SUCCEEDED(hr)) hr = bitmap->GetBitmap(&pixels, &info, &palette);
  IMG_INFO record = {};
  if (SUCCEEDED(hr)) hr = GetImgInfo(info, &record);
  uint64_t expected = 0, given = 0, paletteBytes = 0;
  if (SUCCEEDED(hr)) hr = GetImgInfoSize(record, &expected);
  SAFEARRAY* pixelArray = nullptr;
  SAFEARRAY* paletteArray = nullptr;
  if (SUCCEEDED(hr) && (!ByteArraySize(pixels, pixelArray, given) || given != expected)) hr = E_INVALIDARG;
  if (SUCCEEDED(hr) && ArrayOf(palette)) {
    if (!ByteArraySize(palette, paletteArray, paletteBytes) || (paletteBytes != 0 && paletteBytes != kPaletteBytes))
      hr = E_INVALIDARG;
    else if (paletteBytes == kPaletteBytes)
      hr = E_NOTIMPL;
  }
  if (SUCCEEDED(hr)) hr = kRecSetImgFormat(m_SessionID, kBottomUp, kPadDword, kColorBgr);
  HIMG image = nullptr;
  if (SUCCEEDED(hr)) {
    void* data = nullptr;
    hr = SafeArrayAccessData(pixelArray, &data);
    if (SUCCEEDED(hr)) {
      hr = kRecLoadImgM(m_SessionID, static_cast<const BYTE*>(data), &record, &image);
      SafeArrayUnaccessData(pixelArray);
    }
  }
  if (FAILED(hr)) {
    if (image) kRecFreeImg(image);
    return hr;
  }
  // From here the hub owns the image, also when a later step fails.
  DM::IP<DM::IDMPage> hubPage;
  DM::IP<IUnknown> second;
  hr = hubPages->InsertImage(position, image, &hubPage, &second);
  if (SUCCEEDED(hr) && !hubPage) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = hubPage->AfterInsert();
  LONG index = -1;
  if (SUCCEEDED(hr)) hr = hubPage->GetIndex(&index);
  if (SUCCEEDED(hr)) hr = pages->get_Item(index, page);
  return hr;
}

STDMETHODIMP CKitDocument::LoadBitmap(IMemoryBitmap* Bitmap, LONG InsertPos, IPage** Page) {
  TAV_TRACE("KitDocument.LoadBitmap", "pBitmap=0x%x, Page=%l, ppPage=0x%x", Bitmap, InsertPos, Page);
  if (!Bitmap) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  // Checked first: a page inserted before a failing out pointer would stay in the document.
  if (!Page) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Page = nullptr;
  HRESULT hr = LoadBitmapPage(Bitmap, InsertPos >= 0 ? InsertPos : kAfterLastPage, Page);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  DM::IP<DM::IDMDocument> document = HubDocument();
  hr = document ? document->SetModified(1) : E_FAIL;
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Operations run as instant workflows of the document's workflow handler.

STDMETHODIMP CKitDocument::Open(BSTR DocName) {
  TAV_TRACE("KitDocument.Open", "DocName=%ws", DocName);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CKitDocument::Save(VARIANT DocName) {
  TAV_TRACE("KitDocument.Save", "DocName=%i", DocName.vt);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CKitDocument::ExecuteWorkflow(BSTR FileName) {
  TAV_TRACE("KitDocument.ExecuteWorkflow", "FileName=%ws", FileName);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CKitDocument::Recognize(VARIANT Pages) {
  TAV_TRACE("KitDocument.Recognize", "Pages=%i", Pages.vt);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CKitDocument::ConvertResults(BSTR FileName, IConverter* Converter, VARIANT Pages) {
  TAV_TRACE("KitDocument.ConvertResults", "FileName=%ws, pConverter=0x%x, Pages=%i", FileName, Converter, Pages.vt);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CKitDocument::ProcessPages(VARIANT Images, BSTR OutputFileName, IConverter* Converter) {
  TAV_TRACE("KitDocument.ProcessPages", "Images=%i, FileName=%ws, pConverter=0x%x", Images.vt, OutputFileName,
            Converter);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CKitDocument::LoadImage(BSTR FileName, LONG InsertPos, LONG IMAGEINDEX, IPage** FirstPage) {
  TAV_TRACE("KitDocument.LoadImage", "FileName=%ws, InserPos=%l, ImageIndex=%l, ppPage=0x%x", FileName, InsertPos,
            IMAGEINDEX, FirstPage);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CKitDocument::ScanImage(IDispatch* UsedScanner, LONG InsertPos, IPage** FirstPage) {
  TAV_TRACE("KitDocument.ScanImage", "pUsedScanner=0x%x, lInserPos=%l, ppPage=0x%x", UsedScanner, InsertPos,
            FirstPage);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}
