// The page edits and analyses of an image file: the engine changes the cached page and the
// page is written back into the file.
#include <algorithm>
#include <vector>

#include "ImageFile.h"
#include "ImageInfo.h"
#include "RemovedLines.h"
#include "core/FuncTrace.h"

using namespace quenbase;

namespace {

// The points of a one-dimensional array of an even, nonzero number of coordinates (x, then
// y), each converted to a 32-bit integer; E_POINTER for anything else.
HRESULT ReadPoints(const VARIANT& value, std::vector<POINT>& points) {
  const VARIANT* v = value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? value.pvarVal : &value;
  SAFEARRAY* array = nullptr;
  if ((v->vt & VT_ARRAY) && (v->vt & VT_BYREF)) array = v->pparray ? *v->pparray : nullptr;
  else if (v->vt & VT_ARRAY) array = v->parray;
  // E_POINTER marks a wrong shape of argument, and TransformByPoints reports it as an invalid
  // pointer. Failures to read or convert an element keep their own codes.
  if (!array || SafeArrayGetDim(array) != 1) return E_POINTER;
  const ULONG count = array->rgsabound[0].cElements;
  // Two coordinates make one point, so 8 elements give 4 points and 7 are refused.
  if (count == 0 || count % 2 != 0) return E_POINTER;
  VARTYPE type = VT_EMPTY;
  LONG lower = 0;
  HRESULT hr = SafeArrayGetVartype(array, &type);
  // Arrays need not start at 0. With a lower bound of 1, the first coordinate is read at index 1.
  if (SUCCEEDED(hr)) hr = SafeArrayGetLBound(array, 1, &lower);
  points.assign(count / 2, POINT{0, 0});
  for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    LONG index = lower + static_cast<LONG>(i);
    VARIANT element;
    VariantInit(&element);
    if (type == VT_VARIANT) {
      hr = SafeArrayGetElement(array, &index, &element);
    } else if (type == VT_UNKNOWN || type == VT_DISPATCH || type == VT_RECORD) {
      hr = DISP_E_TYPEMISMATCH;  // coordinates are values, not objects
    } else {
      // A decimal fills the whole variant; every other value starts the union.
      hr = SafeArrayGetElement(array, &index, type == VT_DECIMAL ? static_cast<void*>(&element.decVal)
                                                                 : static_cast<void*>(&element.lVal));
      // The type is set after the copy because a decimal covers the whole variant, including the
      // type field, and would overwrite a type set earlier.
      element.vt = type;
    }
    // Converts in place, so numeric strings work and fractions are rounded: 2.6 becomes 3. A value
    // that does not fit 32 bits fails and ends the loop.
    if (SUCCEEDED(hr)) hr = VariantChangeType(&element, &element, 0, VT_I4);
    // Even positions are x and odd ones y; element 5, for example, is the y of points[2].
    if (SUCCEEDED(hr)) (i % 2 == 0 ? points[i / 2].x : points[i / 2].y) = element.lVal;
    // Frees what the element still holds, such as a string whose conversion failed.
    VariantClear(&element);
  }
  return hr;
}

// The engine's size for a client's optional size: null for none, and for {0, 0}, which is
// what a late-bound client that leaves the argument out passes.
const SIZE* EngineSize(const TAVRSIZE* size, SIZE& engine) {
  // Only a size with both sides zero counts as none; {100, 0} is passed on to the engine as it is.
  if (!size || (size->cx == 0 && size->cy == 0)) return nullptr;
  // The result points into the caller's variable, which therefore has to live until the engine
  // call is over. The callers keep it on their stack across EditPages.
  engine = SIZE{size->cx, size->cy};
  return &engine;
}

}  // namespace

// Needs the lock held and the file open for writing, as EditPages arranges. A successful edit
// leaves the cache holding the page as written, ready for the next operation if the file stays
// open.
HRESULT CImageFile::EditPage(int page, EditKind kind, const PageEdit& edit) {
  HRESULT hr = LoadPage(page);
  if (kind == EditKind::kNewImage) {
    HIMG made = nullptr;
    // The edit works from the cached image and puts its result in made, so unlike an in-place edit
    // a failure here does not empty the cache.
    if (SUCCEEDED(hr)) hr = edit(m_CachedImage, &made);
    if (SUCCEEDED(hr)) hr = kRecUpdateImgFilePage(m_SessionID, made, quenbase::II_CURRENT, m_File, page, m_Format);
    // Ownership of made passes to the cache, which frees the previous image. This comes after the
    // write so that the cache is stamped with the version the file has then. On failure made is
    // still ours to free.
    if (SUCCEEDED(hr)) CachePage(made, page);
    else if (made) kRecFreeImg(made);
    return hr;
  }
  if (SUCCEEDED(hr)) hr = edit(m_CachedImage, nullptr);
  if (SUCCEEDED(hr)) hr = kRecUpdateImgFilePage(m_SessionID, m_CachedImage, quenbase::II_CURRENT, m_File, page, m_Format);
  // The cached image may hold a change that was not written.
  if (FAILED(hr)) CachePage(nullptr, -1);
  else KeepCache();
  return hr;
}

HRESULT CImageFile::EditPages(const CFuncTrace& trace, LONG Page, EditKind kind, const PageEdit& edit) {
  ObjectLock lock(this);
  HRESULT hr = OpenImage(kWrite);
  // A negative Page means page 0 for kOnePage and every page for the other kinds. In a file of 3
  // pages, -1 gives 0 to 2 for kNewImage but 0 to 0 for kOnePage, while Page 2 gives 2 to 2 for
  // both.
  int first = kind == EditKind::kOnePage ? std::max<LONG>(Page, 0) : Page;
  int last = first;
  if (SUCCEEDED(hr) && kind != EditKind::kOnePage && Page < 0) {
    int count = 0;
    hr = PageCount(&count);
    first = 0;
    last = count - 1;
  }
  if (FAILED(hr) && kind != EditKind::kNewImage) CachePage(nullptr, -1);
  // Stops at the first page that fails. Pages before it are already written and stay changed. A
  // file with no pages gives last = -1, so nothing runs and the result is success.
  for (int page = first; SUCCEEDED(hr) && page <= last; ++page) hr = EditPage(page, kind, edit);
  CloseImage(false);
  if (FAILED(hr)) trace.Error(__LINE__, " failed. HRESULT =", hr);
  return hr;
}

// The returned function keeps the Rect pointer and this, so it must be run before the calling
// method returns. The rectangle is worked out anew for each page, because pages can differ in
// size; CachedRect reads the cached image, which is the image EditPage passes in.
CImageFile::PageEdit CImageFile::AreaEdit(const TAVRRECT* Rect, RECERR (*edit)(int, HIMG, const RECT*)) {
  return [this, Rect, edit](HIMG image, HIMG*) -> RECERR {
    RECT rect{};
    const HRESULT hr = CachedRect(Rect, rect);
    return FAILED(hr) ? hr : edit(m_SessionID, image, &rect);
  };
}

STDMETHODIMP CImageFile::Clear(TAVRRECT* Rect, LONG Page) {
  TAV_TRACE("CImageFile.Clear", "Rect=0x%x, Page=%i", Rect, Page);
  // AreaEdit turns the engine's area function into a page edit, and EditPages adds the opening,
  // the loop over pages and the write-back.
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kInPlace, AreaEdit(Rect, kRecClearImgArea)));
}

STDMETHODIMP CImageFile::Invert(TAVRRECT* Rect, LONG Page) {
  TAV_TRACE("CImageFile.Invert", "Rect=0x%x, Page=%i", Rect, Page);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kInPlace, AreaEdit(Rect, kRecInvertImgArea)));
}

STDMETHODIMP CImageFile::Rotate(LONG Rotation, LONG Page) {
  TAV_TRACE("CImageFile.Rotate", "Rotation=%i, Page=%i", Rotation, Page);
  // Changes the cached image itself, so a failed rotation or write empties the cache.
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kInPlace,
                       [&](HIMG image, HIMG*) { return kRecRotateImg(m_SessionID, image, Rotation); }));
}

STDMETHODIMP CImageFile::Transform(LONG BitsPerPixel, TAVRSIZE* Size, LONG Page) {
  TAV_TRACE("CImageFile.Transform", "BitsPerPixel=%i, Size=0x%x, Page=%i", BitsPerPixel, Size, Page);
  // Depths that do not fit the engine's 16-bit value are refused rather than cut.
  if (BitsPerPixel < 0 || BitsPerPixel > 0xFFFF) TAV_RETURN(E_INVALIDARG);
  SIZE engineSize{};
  const SIZE* size = EngineSize(Size, engineSize);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kNewImage, [&](HIMG image, HIMG* made) {
    return kRecTransformImg(m_SessionID, image, quenbase::II_CURRENT, nullptr, size,
                            static_cast<WORD>(BitsPerPixel), made);
  }));
}

STDMETHODIMP CImageFile::Convert2BW(LONG Conversion, LONG Brightness, LONG Threshold, LONG ResolEnh, LONG Page) {
  TAV_TRACE("CImageFile.Convert2BW", "Conversion=%i, Brightness=%i, Threshold=%i, ResolEnh=%i, Page=%i", Conversion,
            Brightness, Threshold, ResolEnh, Page);
  // The engine makes a separate black-and-white image, which replaces the page in the file and in
  // the cache. A negative Page converts every page.
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kNewImage, [&](HIMG image, HIMG* made) {
    return kRecConvertImg2BW(m_SessionID, image, Conversion, Brightness, Threshold, ResolEnh, made);
  }));
}

STDMETHODIMP CImageFile::Deskew(LONG Slope, LONG Page) {
  TAV_TRACE("CImageFile.Deskew", "Slope=%i, Page=%i", Slope, Page);
  // As a one-page edit, a negative Page means page 0 here, unlike in Rotate, where it means every
  // page.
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

STDMETHODIMP CImageFile::TransformPalette(TAVRSIZE* Size, LONG Page) {
  TAV_TRACE("CImageFile.TransformPalette", "Size=0x%x, Page=%i", Size, Page);
  SIZE engineSize{};
  const SIZE* size = EngineSize(Size, engineSize);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kNewImage, [&](HIMG image, HIMG* made) {
    return kRecTransformImgPalette(m_SessionID, image, quenbase::II_CURRENT, nullptr, size, made);
  }));
}

STDMETHODIMP CImageFile::TransformByPoints(VARIANT Original, VARIANT Transformed, TAVRSIZE* Size, LONG Page) {
  TAV_TRACE("CImageFile.TransformByPoints", "Original=%i, Transformed=%i, Size=0x%x, Page=%i", Original.vt,
            Transformed.vt, Size, Page);
  // Held from here until EditPages is done; EditPages locks again inside it.
  ObjectLock lock(this);
  std::vector<POINT> original, transformed;
  HRESULT hr = ReadPoints(Original, original);
  if (SUCCEEDED(hr)) hr = ReadPoints(Transformed, transformed);
  // Each original point needs a transformed partner, so 4 points against 3 are refused in the same
  // way as a missing array.
  if (hr == E_POINTER || (SUCCEEDED(hr) && original.size() != transformed.size())) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  // An element that could not be read or converted gives its own error, still before the file is
  // opened.
  if (FAILED(hr)) TAV_RETURN(hr);
  SIZE engineSize{};
  const SIZE* size = EngineSize(Size, engineSize);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kOnePage, [&](HIMG image, HIMG*) {
    // The engine reads both arrays for the length given last, which counts points, not
    // coordinates. The size check above guarantees that both are that long.
    return kRecTransformImgByPoints(m_SessionID, image, size, original.data(), transformed.data(),
                                    static_cast<int>(original.size()));
  }));
}

STDMETHODIMP CImageFile::TransformByMatrix(double M00, double M01, double M02, double M10, double M11, double M12,
                                           double M20, double M21, TAVRSIZE* Size, LONG Page) {
  TAV_TRACE("CImageFile.TransformByMatrix", "M00=%f, M01=%f, M02=%f, M10=%f, M11=%f, M12=%f, M20=%f, M21=%f, Page=%i",
            M00, M01, M02, M10, M11, M12, M20, M21, Page);
  // The eight values go row by row, three for each of the first two rows and two for the last;
  // there is no M22 parameter.
  const double matrix[8] = {M00, M01, M02, M10, M11, M12, M20, M21};
  SIZE engineSize{};
  const SIZE* size = EngineSize(Size, engineSize);
  TAV_RETURN(EditPages(_tavTrace, Page, EditKind::kOnePage, [&](HIMG image, HIMG*) {
    return kRecTransformImgByMatrix(m_SessionID, image, size, matrix);
  }));
}

// The lines are erased from the page's black-and-white variant, which is written back; the
// cached image, which carries the line records, goes to a new removed-lines collection.
STDMETHODIMP CImageFile::RemoveLines(TAVRRECT* Rect, LONG Page, IDispatch** RemovedLines) {
  TAV_TRACE("CImageFile.RemoveLines", "Rect=0x%x, Page=%i, RemovedLines=0x%x", Rect, Page, RemovedLines);
  // Cleared first so that the caller does not see a stale pointer when a later step fails.
  if (RemovedLines) *RemovedLines = nullptr;
  ObjectLock lock(this);
  HRESULT hr = OpenImage(kWrite);
  const int page = std::max<LONG>(Page, 0);
  if (SUCCEEDED(hr)) hr = LoadPage(page);
  RECT rect{};
  // Comes after LoadPage because the rectangle is worked out from the cached page.
  if (SUCCEEDED(hr)) hr = CachedRect(Rect, rect);
  if (SUCCEEDED(hr)) hr = kRecLineRemoval(m_SessionID, m_CachedImage, &rect);
  // Writes the II_BW variant, whereas the other edits write II_CURRENT.
  if (SUCCEEDED(hr)) hr = kRecUpdateImgFilePage(m_SessionID, m_CachedImage, quenbase::II_BW, m_File, page, m_Format);
  using Lines = CRemovedLines<CImageFile>;
  IRemovedLines* lines = nullptr;
  if (SUCCEEDED(hr)) hr = RemovedLines ? CTearOffObject<Lines>::CreateInstance(this, IID_IRemovedLines,
                                                                               reinterpret_cast<void**>(&lines))
                                       : E_POINTER;
  if (SUCCEEDED(hr)) {
    // The collection owns the image from now on; the cache is empty.
    static_cast<Lines*>(lines)->SetImage(m_CachedImage);
    // The fields are reset directly because CachePage would free the image that was just given
    // away. The old m_CachedVersion does no harm, since LoadPage never matches page -1.
    m_CachedImage = nullptr;
    m_CachedPage = -1;
    *RemovedLines = lines;
  }
  // Comes after the handover, because a normal close frees whatever image is still cached.
  CloseImage(false);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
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
    // A negative Page means page 0, as in the one-page edits.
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
    // Leaves before any option is read or changed, so a failed load needs nothing put back. The
    // page itself is loaded with the collection's own options still in force.
    if (FAILED(hr)) return hr;
    int oldDeskew = 1, oldRotation = quenbase::ROT_NO, slope = 0, rotation = quenbase::ROT_NO;
    hr = kRecGetImgDeskew(m_SessionID, &oldDeskew);
    if (SUCCEEDED(hr)) hr = kRecGetImgRotation(m_SessionID, &oldRotation);
    if (SUCCEEDED(hr)) hr = kRecSetImgDeskew(m_SessionID, 0);
    if (SUCCEEDED(hr)) hr = kRecSetImgRotation(m_SessionID, 0);
    if (SUCCEEDED(hr)) hr = kRecDetectImgSkew(m_SessionID, m_CachedImage, &slope, &rotation);
    // These calls run whether or not detection succeeded, and their results are ignored so that hr
    // keeps the outcome of the detection.
    kRecSetImgRotation(m_SessionID, oldRotation);
    kRecSetImgDeskew(m_SessionID, oldDeskew);
    // Both outputs are written together and only on success; after a failure the caller's values
    // are as they were.
    if (SUCCEEDED(hr)) {
      *Slope = slope;
      *Rotation = rotation;
    }
    return hr;
  }));
}
