// Page transfer and saving of an image file: new pages, pages copied from other image files,
// deleted pages, packing, and pages or areas written to other files.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImageData.h"
#include "ImageFile.h"
#include "ImageInfo.h"
#include "MemoryBitmap.h"
#include "core/FuncTrace.h"

using namespace quenbase;

namespace {

constexpr size_t kPathPart = 4096;

bool IsTiff(int format) { return (format >= quenbase::FF_TIFNO && format <= quenbase::FF_TIFLZW) || format == quenbase::FF_TIFJPGNEW; }
bool IsBitonalTiff(int format) { return (format >= quenbase::FF_TIFNO && format <= quenbase::FF_TIFG4) || format == quenbase::FF_TIFJPGNEW; }

// The format of a new page (CreatePage) from the file's current format.
int NewPageRule(int current) {
  if (IsBitonalTiff(current)) return quenbase::FF_TIFLZW;
  if (current == quenbase::FF_MAX_LOSSLESS || current == quenbase::FF_MAX_MIN) return quenbase::FF_MAX_GOOD;
  if (current == quenbase::FF_PDF_MIN || (current >= quenbase::FF_PDF_SUPERB && current <= quenbase::FF_PDF_MRC_SUPERB)) return quenbase::FF_PDF_GOOD;
  if (current == quenbase::FF_JBIG2_LOSSY) return quenbase::FF_JBIG2_LOSSLESS;
  return current;
}

// The format of a page appended from a source page of format source.
int AppendRule(int source, int destination) {
  if (IsTiff(destination)) return IsBitonalTiff(source) ? source : quenbase::FF_TIFLZW;
  if (destination == quenbase::FF_DCX) return quenbase::FF_DCX;
  if (destination >= quenbase::FF_MAX_MIN && destination <= quenbase::FF_MAX_LOSSLESS)
    return source >= quenbase::FF_MAX_MIN && source <= quenbase::FF_MAX_LOSSLESS ? source : quenbase::FF_MAX_GOOD;
  if (destination >= quenbase::FF_PDF_MIN && destination <= quenbase::FF_PDF_MRC_SUPERB)
    return source >= quenbase::FF_PDF_MIN && source <= quenbase::FF_PDF_MRC_SUPERB ? source : quenbase::FF_PDF_GOOD;
  if (destination == quenbase::FF_JBIG2_LOSSLESS || destination == quenbase::FF_JBIG2_LOSSY)
    return source == quenbase::FF_JBIG2_LOSSY ? quenbase::FF_JBIG2_LOSSY : quenbase::FF_JBIG2_LOSSLESS;
  return source;
}

// The format of a page inserted from a source page of format source.
int InsertRule(int source) { return IsBitonalTiff(source) ? source : quenbase::FF_TIFLZW; }

// True when both names are the same file on disk.
bool SameFile(BSTR a, BSTR b) {
  struct stat first {}, second {};
  return a && b && ::stat(tav::ToUtf8(a).c_str(), &first) == 0 && ::stat(tav::ToUtf8(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The name of page p's own file: the base name followed by p + 1 with leading zeros to
// digits places, in the folder and with the extension of fileName.
HRESULT NumberedName(BSTR fileName, int p, int digits, std::u16string& name) {
  std::vector<char16_t> drive(kPathPart), dir(kPathPart), base(kPathPart), ext(kPathPart);
  if (_wsplitpath_s(fileName, drive.data(), kPathPart, dir.data(), kPathPart, base.data(), kPathPart, ext.data(),
                    kPathPart) != 0)
    return E_INVALIDARG;
  std::string number = std::to_string(p + 1);
  if (static_cast<int>(number.size()) < digits) number.insert(0, digits - number.size(), '0');
  name = std::u16string(drive.data()) + dir.data() + base.data() + tav::ToUtf16(number) + ext.data();
  return S_OK;
}

int DecimalDigits(int value) { return static_cast<int>(std::to_string(value).size()); }

}  // namespace

// ---------------------------------------------------------------------------
// New pages.

HRESULT CImageFile::PutNewPage(HIMG image, LONG Page, LONG DstFormat) {
  int count = 0;
  HRESULT hr = PageCount(&count);
  const int position = Page < count ? Page : -1;
  const int format = DstFormat == quenbase::FF_SIZE ? NewPageRule(m_Format) : DstFormat;
  if (SUCCEEDED(hr)) {
    hr = position == -1 ? kRecSaveImgForce(m_SessionID, m_File, format, image, quenbase::II_CURRENT, 1)
                        : kRecInsertImgFilePage(m_SessionID, image, quenbase::II_CURRENT, m_File, position, format);
  }
  if (SUCCEEDED(hr)) CachePage(image, position == -1 ? count : position);
  else kRecFreeImg(image);
  return hr;
}

STDMETHODIMP CImageFile::CreatePage(IImageInfo* Info, LONG Page, LONG DstFormat) {
  TAV_TRACE("CImageFile.CreatePage", "Info=0x%x, Page=%i, DstFormat=%i", Info, Page, DstFormat);
  // Positions are -1 (appended) or a page; a size read from the client is checked.
  IMG_INFO info{};
  uint64_t bytes = 0;
  HRESULT hr = Page < -1 ? E_INVALIDARG : GetImgInfo(Info, &info);
  if (SUCCEEDED(hr)) hr = GetImgInfoSize(info, &bytes);
  ObjectLock lock(this);
  if (SUCCEEDED(hr)) hr = OpenImage(kWrite);
  HIMG image = nullptr;
  if (SUCCEEDED(hr))
    hr = kRecCreateImg(m_SessionID, info.Width, info.Height, info.DPIX, info.DPIY, info.BitsPerPixel, &image);
  if (SUCCEEDED(hr)) hr = PutNewPage(image, Page, DstFormat);
  CloseImage(false);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

// Memory bitmaps become engine images in the collection's session. The bitmap (a client's
// object, perhaps) is read before the file is locked.
STDMETHODIMP CImageFile::CreatePageFromBitmap(IMemoryBitmap* Bitmap, LONG Page, LONG DstFormat) {
  TAV_TRACE("CImageFile.CreatePageFromBitmap", "Bitmap=0x%x, Page=%i, DstFormat=%i", Bitmap, Page, DstFormat);
  // Positions are -1 (appended) or a page, as for CreatePage.
  HIMG image = nullptr;
  HRESULT hr = Page < -1 ? E_INVALIDARG : CMemoryBitmap::LoadImgFromMemoryBitmap(m_SessionID, Bitmap, &image);
  ObjectLock lock(this);
  if (SUCCEEDED(hr)) hr = OpenImage(kWrite);
  if (SUCCEEDED(hr)) hr = PutNewPage(image, Page, DstFormat);
  else if (image) kRecFreeImg(image);
  CloseImage(false);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

// The page keeps its format in the file unless DstFormat names one.
STDMETHODIMP CImageFile::UpdatePageFromBitmap(IMemoryBitmap* Bitmap, LONG Page, LONG DstFormat) {
  TAV_TRACE("CImageFile.UpdatePageFromBitmap", "Bitmap=0x%x, Page=%i, DstFormat=%i", Bitmap, Page, DstFormat);
  HIMG image = nullptr;
  HRESULT hr = CMemoryBitmap::LoadImgFromMemoryBitmap(m_SessionID, Bitmap, &image);
  ObjectLock lock(this);
  if (SUCCEEDED(hr)) hr = OpenImage(kWrite);
  const int page = std::max<LONG>(Page, 0);
  int format = DstFormat;
  if (SUCCEEDED(hr) && DstFormat == quenbase::FF_SIZE)
    hr = kRecGetImgFilePageInfo(m_SessionID, m_File, page, nullptr, &format);
  if (SUCCEEDED(hr)) hr = kRecUpdateImgFilePage(m_SessionID, image, quenbase::II_CURRENT, m_File, page, format);
  if (SUCCEEDED(hr)) CachePage(image, page);
  else if (image) kRecFreeImg(image);
  CloseImage(false);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFile::CreateMemoryBitmap(LONG Page, IMemoryBitmap** Bitmap) {
  TAV_TRACE("CImageFile.CreateMemoryBitmap", "Page=%i, Bitmap=0x%x", Page, Bitmap);
  const HRESULT hr = Face()->CreateMemoryBitmapArea(Page, nullptr, Bitmap);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

// The area (the whole page for a null Rect) is read as a memory bitmap's pixels, palette
// and description; the new bitmap belongs to the engine's memory bitmaps collection.
STDMETHODIMP CImageFile::CreateMemoryBitmapArea(LONG Page, TAVRRECT* Rect, IMemoryBitmap** Bitmap) {
  TAV_TRACE("CImageFile.CreateMemoryBitmapArea", "Page=%i, Rect=0x%x, Bitmap=0x%x", Page, Rect, Bitmap);
  if (!Bitmap) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  *Bitmap = nullptr;
  ObjectLock lock(this);
  HRESULT hr = OpenImage(kWrite);
  ATL::CComPtr<IMemoryBitmaps> bitmaps;
  if (SUCCEEDED(hr)) hr = Face()->QueryInterface(IID_IMemoryBitmaps, reinterpret_cast<void**>(&bitmaps));
  if (SUCCEEDED(hr)) hr = LoadPage(Page);
  HIMG image = nullptr;
  bool owned = false;
  if (SUCCEEDED(hr)) hr = AreaImage(Rect, &image, &owned);
  ATL::CComVariant pixels, palette;
  ATL::CComPtr<IImageInfo> info;
  if (SUCCEEDED(hr)) hr = ImageData::GetImgBitmap(image, m_SessionID, quenbase::II_CURRENT, &pixels, &palette, &info);
  if (owned) kRecFreeImg(image);
  if (SUCCEEDED(hr)) hr = bitmaps->Add(info, pixels, palette, Bitmap);
  CloseImage(false);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Pages of other image files.

HRESULT CImageFile::CopyPages(const CFuncTrace& trace, IImageFile* SrcImage, LONG SrcPage, LONG DstFormat,
                              LONG position, bool append) {
  if (!SrcImage) {
    trace.Error(__LINE__, ": Invalid input pointer");
    return E_POINTER;
  }
  BSTR source = nullptr;
  HRESULT hr = SrcImage->get_FileName(&source);
  int first = SrcPage, last = SrcPage;
  if (SUCCEEDED(hr) && SrcPage < 0) {
    LONG count = 0;
    hr = SrcImage->get_PageCount(&count);
    first = 0;
    last = count - 1;
  }
  ObjectLock lock(this);
  if (SUCCEEDED(hr)) hr = OpenImage(kWrite);
  int count = 0;
  if (SUCCEEDED(hr) && (append || position < 0)) hr = PageCount(&count);
  if (!append && position < 0) position = count;
  HIMGFILE file = nullptr;
  if (SUCCEEDED(hr)) hr = kRecOpenImgFileW(source, &file, kRead, quenbase::FF_SIZE);
  // Pages copied within one file are all read before the first is written, since every
  // write may move the pages after it.
  std::vector<HIMG> images;
  const bool sameFile = SameFile(source, m_FileName);
  int format = DstFormat;
  for (int s = first; SUCCEEDED(hr) && s <= last; ++s) {
    HIMG image = nullptr;
    hr = kRecLoadImg(m_SessionID, file, &image, s);
    if (SUCCEEDED(hr) && s == first && DstFormat == quenbase::FF_SIZE) {
      int stored = quenbase::FF_SIZE;
      hr = kRecGetImgFilePageInfo(m_SessionID, file, s, nullptr, &stored);
      format = append ? AppendRule(stored, m_Format) : InsertRule(stored);
    }
    if (SUCCEEDED(hr)) images.push_back(image);
    else if (image) kRecFreeImg(image);
    if (sameFile && s < last) continue;
    for (size_t i = 0; i < images.size(); ++i) {
      HIMG page = images[i];
      if (SUCCEEDED(hr))
        hr = append ? kRecSaveImgForce(m_SessionID, m_File, format, page, quenbase::II_CURRENT, 1)
                    : kRecInsertImgFilePage(m_SessionID, page, quenbase::II_CURRENT, m_File, position, format);
      if (SUCCEEDED(hr)) CachePage(page, append ? count++ : position++);
      else kRecFreeImg(page);
    }
    images.clear();
  }
  for (HIMG image : images) kRecFreeImg(image);
  if (file) kRecCloseImgFile(file);
  CloseImage(false);
  SysFreeString(source);
  if (FAILED(hr)) trace.Error(__LINE__, " failed. HRESULT =", hr);
  return hr;
}

STDMETHODIMP CImageFile::AppendPage(IImageFile* SrcImage, LONG SrcPage, LONG DstFormat) {
  TAV_TRACE("CImageFile.AppendPage", "SrcImage=0x%x, SrcPage=%i, DstFormat=%i", SrcImage, SrcPage, DstFormat);
  TAV_RETURN(CopyPages(_tavTrace, SrcImage, SrcPage, DstFormat, -1, true));
}

STDMETHODIMP CImageFile::InsertPage(LONG Page, IImageFile* SrcImage, LONG SrcPage, LONG DstFormat) {
  TAV_TRACE("CImageFile.InsertPage", "Page=%i, SrcImage=0x%x, SrcPage=%i, DstFormat=%i", Page, SrcImage, SrcPage,
            DstFormat);
  TAV_RETURN(CopyPages(_tavTrace, SrcImage, SrcPage, DstFormat, Page, false));
}

STDMETHODIMP CImageFile::UpdatePage(LONG Page, IImageFile* SrcImage, LONG SrcPage, LONG DstFormat) {
  TAV_TRACE("CImageFile.UpdatePage", "Page=%i, SrcImage=0x%x, SrcPage=%i, DstFormat=%i", Page, SrcImage, SrcPage,
            DstFormat);
  if (!SrcImage) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  BSTR source = nullptr;
  HRESULT hr = SrcImage->get_FileName(&source);
  ObjectLock lock(this);
  if (SUCCEEDED(hr)) hr = OpenImage(kWrite);
  HIMGFILE file = nullptr;
  HIMG image = nullptr;
  if (SUCCEEDED(hr)) hr = kRecOpenImgFileW(source, &file, kRead, quenbase::FF_SIZE);
  if (SUCCEEDED(hr)) hr = kRecLoadImg(m_SessionID, file, &image, SrcPage);
  int format = DstFormat;
  if (SUCCEEDED(hr) && DstFormat == quenbase::FF_SIZE) {
    hr = kRecGetImgFilePageInfo(m_SessionID, file, SrcPage, nullptr, &format);
    if (SUCCEEDED(hr) && !IsBitonalTiff(format))
      hr = kRecGetImgFilePageInfo(m_SessionID, m_File, Page, nullptr, &format);
  }
  if (SUCCEEDED(hr)) hr = kRecUpdateImgFilePage(m_SessionID, image, quenbase::II_CURRENT, m_File, Page, format);
  if (SUCCEEDED(hr)) CachePage(image, Page);
  else if (image) kRecFreeImg(image);
  if (file) kRecCloseImgFile(file);
  CloseImage(false);
  SysFreeString(source);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFile::DeletePage(LONG Page) {
  TAV_TRACE("CImageFile.DeletePage", "Page=%i", Page);
  TAV_RETURN(InFile(_tavTrace, kWrite, [&] {
    const HRESULT hr = kRecDeleteImgFilePage(m_SessionID, m_File, Page);
    // The cache follows the file: the deleted page goes, a later one moves down.
    if (SUCCEEDED(hr) && Page == m_CachedPage) CachePage(nullptr, -1);
    else if (SUCCEEDED(hr) && Page < m_CachedPage) --m_CachedPage;
    return hr;
  }));
}

STDMETHODIMP CImageFile::Pack() {
  TAV_TRACE("CImageFile.Pack", "");
  ObjectLock lock(this);
  CloseImage(true);
  HRESULT hr = kRecPackImgFileW(0, m_FileName);
  // A file kept open is opened again (for reading); a failure to do so is the result.
  if (SUCCEEDED(hr) && m_AlwaysOpen == VARIANT_TRUE) hr = OpenImage(m_OpenMode);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Saving to other files.

STDMETHODIMP CImageFile::SaveAs(BSTR FileName, LONG Format, LONG Page) {
  TAV_TRACE("CImageFile.SaveAs", "FileName=%ws, Format=%i, Page=%i", FileName, Format, Page);
  // Saving a file onto itself would write over the pages still to be read.
  if (!FileName || !*FileName || SameFile(FileName, m_FileName)) {
    TAV_ERROR(": Invalid input");
    TAV_RETURN(E_INVALIDARG);
  }
  ObjectLock lock(this);
  HRESULT hr = OpenImage(kRead);
  int first = Page, last = Page, count = 0;
  if (SUCCEEDED(hr) && Page < 0) {
    hr = PageCount(&count);
    first = 0;
    last = count - 1;
  }
  if (SUCCEEDED(hr) && first > last) hr = IMF_PAGE_ERR;  // no page, no file
  int multipage = 0;
  if (SUCCEEDED(hr) && first < last) hr = kRecIsMultipageImgFileFormat(Format, &multipage);
  const bool oneTarget = first >= last || multipage;
  const int digits = DecimalDigits(count + 1);
  HIMGFILE target = nullptr;
  if (SUCCEEDED(hr) && oneTarget) hr = kRecOpenImgFileW(FileName, &target, kWrite, Format);
  for (int p = first; SUCCEEDED(hr) && p <= last; ++p) {
    hr = LoadPage(p);
    if (SUCCEEDED(hr) && !oneTarget) {
      // Each numbered file is written anew.
      std::u16string name;
      hr = NumberedName(FileName, p, digits, name);
      if (SUCCEEDED(hr)) hr = kRecOpenImgFileW(name.c_str(), &target, kWrite, Format);
    }
    if (SUCCEEDED(hr))
      hr = kRecSaveImgForce(m_SessionID, target, Format, m_CachedImage, quenbase::II_CURRENT, oneTarget && p != first ? 1 : 0);
    if (!oneTarget && target) {
      kRecCloseImgFile(target);
      target = nullptr;
    }
  }
  if (target) kRecCloseImgFile(target);
  CloseImage(false);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

// The area is cut out by the engine, with the page's depth and palette.
HRESULT CImageFile::AreaImage(TAVRRECT* Rect, HIMG* image, bool* owned) {
  RECT rect{};
  bool whole = false;
  HRESULT hr = CachedRect(Rect, rect, &whole);
  *image = m_CachedImage;
  *owned = false;
  if (SUCCEEDED(hr) && !whole) {
    hr = kRecCutImgArea(m_SessionID, m_CachedImage, quenbase::II_CURRENT, &rect, image);
    *owned = SUCCEEDED(hr);
  }
  return hr;
}

STDMETHODIMP CImageFile::SaveArea(BSTR FileName, LONG Format, LONG Page, TAVRRECT* Rect) {
  TAV_TRACE("CImageFile.SaveArea", "FileName=%ws, Format=%i, Page=%i, Rect=0x%x", FileName, Format, Page, Rect);
  ObjectLock lock(this);
  HRESULT hr = OpenImage(kWrite);
  if (SUCCEEDED(hr)) hr = LoadPage(Page);
  HIMG image = nullptr;
  bool owned = false;
  if (SUCCEEDED(hr)) hr = AreaImage(Rect, &image, &owned);
  HIMGFILE target = nullptr;
  if (SUCCEEDED(hr)) hr = FileName ? kRecOpenImgFileW(FileName, &target, kWrite, Format) : E_INVALIDARG;
  if (SUCCEEDED(hr)) hr = kRecSaveImgForce(m_SessionID, target, Format, image, quenbase::II_CURRENT, 0);
  if (owned) kRecFreeImg(image);
  if (target) kRecCloseImgFile(target);
  CloseImage(false);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}
