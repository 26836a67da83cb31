// The page edits and analyses of an image file: the engine changes the cached page and the
// page is written back into the file.
#include <algorithm>

#include "ImageFile.h"
#include "ImageInfo.h"
#include "core/FuncTrace.h"

using namespace quenbase;

HRESULT CImageFile::EditPage(int page, EditKind kind, const PageEdit& edit) {
  HRESULT hr = LoadPage(page);
  if (kind == EditKind::kNewImage) {
    HIMG made = nullptr;
    if (SUCCEEDED(hr)) hr = edit(m_CachedImage, &made);
    if (SUCCEEDED(hr)) hr = kRecUpdateImgFilePage(m_SessionID, made, II_CURRENT, m_File, page, m_Format);
    if (SUCCEEDED(hr)) CachePage(made, page);
    else if (made) kRecFreeImg(made);
    return hr;
  }
  if (SUCCEEDED(hr)) hr = edit(m_CachedImage, nullptr);
  if (SUCCEEDED(hr)) hr = kRecUpdateImgFilePage(m_SessionID, m_CachedImage, II_CURRENT, m_File, page, m_Format);
  // The cached image may hold a change that was not written.
  if (FAILED(hr)) CachePage(nullptr, -1);
  return hr;
}

HRESULT CImageFile::EditPages(const CFuncTrace& trace, LONG Page, EditKind kind, const PageEdit& edit) {
  ObjectLock lock(this);
  HRESULT hr = OpenImage(kWrite);
  int first = kind == EditKind::kOnePage ? std::max<LONG>(Page, 0) : Page;
  int last = first;
  if (SUCCEEDED(hr) && kind != EditKind::kOnePage && Page < 0) {
    int count = 0;
    hr = PageCount(&count);
    first = 0;
    last = count - 1;
  }
  if (FAILED(hr) && kind != EditKind::kNewImage) CachePage(nullptr, -1);
  for (int page = first; SUCCEEDED(hr) && page <= last; ++page) hr = EditPage(page, kind, edit);
  CloseImage(false);
  if (FAILED(hr)) trace.Error(__LINE__, " failed. HRESULT =", hr);
  return hr;
}

STDMETHODIMP CImageFile::Clear(TAVRRECT* Rect, LONG Page) {
  TAV_TRACE("CImageFile.Clear", "Rect=0x%x, Page=%i", Rect, Page);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kInPlace, [&](HIMG image, HIMG*) -> RECERR {
    RECT rect{};
    const HRESULT hr = CachedRect(Rect, rect);
    return FAILED(hr) ? hr : kRecClearImgArea(m_SessionID, image, &rect);
  }));
}

STDMETHODIMP CImageFile::Invert(TAVRRECT* Rect, LONG Page) {
  TAV_TRACE("CImageFile.Invert", "Rect=0x%x, Page=%i", Rect, Page);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kInPlace, [&](HIMG image, HIMG*) -> RECERR {
    RECT rect{};
    const HRESULT hr = CachedRect(Rect, rect);
    return FAILED(hr) ? hr : kRecInvertImgArea(m_SessionID, image, &rect);
  }));
}

STDMETHODIMP CImageFile::Rotate(LONG Rotation, LONG Page) {
  TAV_TRACE("CImageFile.Rotate", "Rotation=%i, Page=%i", Rotation, Page);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kInPlace,
                       [&](HIMG image, HIMG*) { return kRecRotateImg(m_SessionID, image, Rotation); }));
}

STDMETHODIMP CImageFile::Transform(LONG BitsPerPixel, TAVRSIZE* Size, LONG Page) {
  TAV_TRACE("CImageFile.Transform", "BitsPerPixel=%i, Size=0x%x, Page=%i", BitsPerPixel, Size, Page);
  // Depths that do not fit the engine's 16-bit value are refused rather than cut.
  if (BitsPerPixel < 0 || BitsPerPixel > 0xFFFF) TAV_RETURN(E_INVALIDARG);
  const SIZE size{Size ? Size->cx : 0, Size ? Size->cy : 0};
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kNewImage, [&](HIMG image, HIMG* made) {
    return kRecTransformImg(m_SessionID, image, II_CURRENT, nullptr, Size ? &size : nullptr,
                            static_cast<WORD>(BitsPerPixel), made);
  }));
}

STDMETHODIMP CImageFile::Convert2BW(LONG Conversion, LONG Brightness, LONG Threshold, LONG ResolEnh, LONG Page) {
  TAV_TRACE("CImageFile.Convert2BW", "Conversion=%i, Brightness=%i, Threshold=%i, ResolEnh=%i, Page=%i", Conversion,
            Brightness, Threshold, ResolEnh, Page);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kNewImage, [&](HIMG image, HIMG* made) {
    return kRecConvertImg2BW(m_SessionID, image, Conversion, Brightness, Threshold, ResolEnh, made);
  }));
}

STDMETHODIMP CImageFile::Deskew(LONG Slope, LONG Page) {
  TAV_TRACE("CImageFile.Deskew", "Slope=%i, Page=%i", Slope, Page);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kOnePage,
                       [&](HIMG image, HIMG*) { return kRecDeskewImg(m_SessionID, image, Slope); }));
}

STDMETHODIMP CImageFile::Deskew3D(LONG Page) {
  TAV_TRACE("CImageFile.Deskew3D", "Page=%i", Page);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kOnePage,
                       [&](HIMG image, HIMG*) { return kRec3DDeskewImg(m_SessionID, image); }));
}

STDMETHODIMP CImageFile::Despeckle(LONG Page) {
  TAV_TRACE("CImageFile.Despeckle", "Page=%i", Page);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kOnePage,
                       [&](HIMG image, HIMG*) { return kRecDespeckleImg(m_SessionID, image); }));
}

// Palette transforms, point and matrix transforms and line removal need engine functions
// and a removed-lines collection that are not built yet.
STDMETHODIMP CImageFile::TransformPalette(TAVRSIZE* Size, LONG Page) {
  TAV_TRACE("CImageFile.TransformPalette", "Size=0x%x, Page=%i", Size, Page);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CImageFile::TransformByPoints(VARIANT Original, VARIANT Transformed, TAVRSIZE* Size, LONG Page) {
  TAV_TRACE("CImageFile.TransformByPoints", "Original=%i, Transformed=%i, Size=0x%x, Page=%i", Original.vt,
            Transformed.vt, Size, Page);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CImageFile::TransformByMatrix(double M00, double M01, double M02, double M10, double M11, double M12,
                                           double M20, double M21, TAVRSIZE* Size, LONG Page) {
  TAV_TRACE("CImageFile.TransformByMatrix", "M00=%f, M01=%f, M02=%f, M10=%f, M11=%f, M12=%f, M20=%f, M21=%f, Page=%i",
            M00, M01, M02, M10, M11, M12, M20, M21, Page);
  (void)Size;
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

STDMETHODIMP CImageFile::RemoveLines(TAVRRECT* Rect, LONG Page, IDispatch** RemovedLines) {
  TAV_TRACE("CImageFile.RemoveLines", "Rect=0x%x, Page=%i, RemovedLines=0x%x", Rect, Page, RemovedLines);
  TAV_FAILED(E_NOTIMPL);
  TAV_RETURN(E_NOTIMPL);
}

// ---------------------------------------------------------------------------
// Analyses.

STDMETHODIMP CImageFile::IsBlank(LONG Page, VARIANT_BOOL* Blank) {
  TAV_TRACE("CImageFile.IsBlank", "Page=%i, Blank=0x%x", Page, Blank);
  if (!Blank) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  TAV_RETURN(InFile(_tavTrace, kRead, [&] {
    HRESULT hr = LoadPage(std::max<LONG>(Page, 0));
    int blank = 0;
    if (SUCCEEDED(hr)) hr = kRecDetectBlankPage(m_SessionID, m_CachedImage, &blank);
    if (SUCCEEDED(hr)) *Blank = blank ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }));
}

// Detection runs with the collection's rotation and deskew options off; the values they had
// before are put back afterwards.
STDMETHODIMP CImageFile::DetectSkew(LONG* Slope, LONG Page, LONG* Rotation) {
  TAV_TRACE("CImageFile.DetectSkew", "Slope=0x%x, Page=%i, Rotation=0x%x", Slope, Page, Rotation);
  if (!Slope || !Rotation) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  TAV_RETURN(InFile(_tavTrace, kRead, [&] {
    HRESULT hr = LoadPage(std::max<LONG>(Page, 0));
    if (FAILED(hr)) return hr;
    int oldDeskew = 1, oldRotation = quenbase::ROT_NO, slope = 0, rotation = quenbase::ROT_NO;
    hr = kRecGetImgDeskew(m_SessionID, &oldDeskew);
    if (SUCCEEDED(hr)) hr = kRecGetImgRotation(m_SessionID, &oldRotation);
    if (SUCCEEDED(hr)) hr = kRecSetImgDeskew(m_SessionID, 0);
    if (SUCCEEDED(hr)) hr = kRecSetImgRotation(m_SessionID, 0);
    if (SUCCEEDED(hr)) hr = kRecDetectImgSkew(m_SessionID, m_CachedImage, &slope, &rotation);
    kRecSetImgRotation(m_SessionID, oldRotation);
    kRecSetImgDeskew(m_SessionID, oldDeskew);
    if (SUCCEEDED(hr)) {
      *Slope = slope;
      *Rotation = rotation;
    }
    return hr;
  }));
}
