/*
 * Holds a bitmap's geometry in one record, serves it as COM properties, and turns such objects
 * back into engine records. Create fills a new object through SetInfo, and every property access
 * then takes the object's lock for itself. The row length is computed from width and depth at each
 * read. In the other direction GetImgInfo reads the properties one by one, GetImgRect turns an
 * optional area into edges, and GetImgInfoSize refuses a record whose rows cannot hold its pixels.
 */
#include "ImageInfo.h"

#include <cmath>
#include <limits>

#include "../core/FuncTrace.h"

namespace {

// Hands a value out with the frame's records: a null output is an invalid
// parameter.
HRESULT HandOut(const CFuncTrace& trace, int line, LONG* out, const char* name, LONG value) {
  if (!out) {
    trace.InvalidParameter(line);
    return E_POINTER;
  }
  *out = value;
  trace.Value(line, name, value);
  return S_OK;
}

// Keeps an edge inside the range of LONG: left 2000000000 plus Width 2000000000 ends at 2147483647
// instead of wrapping to a negative number.
LONG Saturated(int64_t value) {
  constexpr int64_t kMin = std::numeric_limits<LONG>::min(), kMax = std::numeric_limits<LONG>::max();
  return static_cast<LONG>(value < kMin ? kMin : value > kMax ? kMax : value);
}

}  // namespace

CImageInfo::CImageInfo() {
  TAV_TRACE("CImageInfo.CImageInfo", "");
  m_info.Width = 16;
  m_info.Height = 2;
  m_info.DPIX = 75;
  m_info.DPIY = 75;
  m_info.BitsPerPixel = 1;
  TAV_INFO(" Return ", 0);
}

CImageInfo::~CImageInfo() {
  TAV_TRACE("CImageInfo.~CImageInfo", "");
  TAV_INFO(" Return ", 0);
}

HRESULT CImageInfo::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

void CImageInfo::FinalRelease() {
  if (m_pFTM) {
    m_pFTM->Release();
    m_pFTM = nullptr;
  }
}

// A BytesPerLine in info is stored too, but get_BytesPerLine computes its answer and does not read
// it.
void CImageInfo::SetInfo(const IMG_INFO& info) {
  ObjectLock lock(this);
  m_info = info;
}

HRESULT CImageInfo::Create(const IMG_INFO& info, IImageInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ATL::CComObject<CImageInfo>* object = nullptr;
  HRESULT hr = ATL::CComObject<CImageInfo>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // CreateInstance returns the object with a count of zero. This reference keeps it alive through
  // QueryInterface; the Release below leaves only the caller's reference, or destroys the object
  // when the query failed.
  object->AddRef();
  object->SetInfo(info);
  hr = object->QueryInterface(IID_IImageInfo, reinterpret_cast<void**>(out));
  object->Release();
  return hr;
}

LONG CImageInfo::BytesPerLine(LONG width, WORD bitsPerPixel) {
  // Single-precision rounding for the packed depths and 32-bit wrap-around for
  // 24 bits, as the engine computes them.
  uint32_t v;
  switch (bitsPerPixel) {
    case 1:
      v = static_cast<uint32_t>(static_cast<LONG>(std::ceil(static_cast<float>(width) * 0.125f)));
      break;
    case 4:
      v = static_cast<uint32_t>(static_cast<LONG>(std::ceil(static_cast<float>(width) * 0.5f)));
      break;
    case 8:
      v = static_cast<uint32_t>(width);
      break;
    case 24:
      v = static_cast<uint32_t>(width) * 3u;
      break;
    default:
      return 0;
  }
  const LONG remainder = static_cast<LONG>(v) % 4;  // with the sign of the value
  // 10 pixels of 1 bit give 1.25, rounded up to 2; the remainder is 2, and 2 - 2 + 4 makes 4. 5
  // pixels of 24 bits take 15 bytes, which become 16.
  if (remainder != 0) v = v - static_cast<uint32_t>(remainder) + 4u;
  return static_cast<LONG>(v);
}

// The bodies of the properties: get hands value out as the property Name, put stores
// the argument in the record's field Name (BitsPerPixel keeps its low 16 bits).
#define TAV_IMAGEINFO_GET(Name, value)                      \
  TAV_TRACE("ImageInfo.get_" #Name, #Name "=0x%x", pVal);   \
  ObjectLock lock(this);                                    \
  TAV_RETURN(HandOut(_tavTrace, __LINE__, pVal, #Name, value))
// No range is checked here: a negative width is stored as given, and a depth of 65560 becomes 24.
#define TAV_IMAGEINFO_PUT(Name)                             \
  TAV_TRACE("ImageInfo.put_" #Name, #Name "=%i", newVal);   \
  ObjectLock lock(this);                                    \
  m_info.Name = static_cast<decltype(m_info.Name)>(newVal); \
  TAV_RETURN(S_OK)

STDMETHODIMP CImageInfo::get_Width(LONG* pVal) { TAV_IMAGEINFO_GET(Width, m_info.Width); }
STDMETHODIMP CImageInfo::put_Width(LONG newVal) { TAV_IMAGEINFO_PUT(Width); }
STDMETHODIMP CImageInfo::get_Height(LONG* pVal) { TAV_IMAGEINFO_GET(Height, m_info.Height); }
STDMETHODIMP CImageInfo::put_Height(LONG newVal) { TAV_IMAGEINFO_PUT(Height); }
STDMETHODIMP CImageInfo::get_DPIX(LONG* pVal) { TAV_IMAGEINFO_GET(DPIX, m_info.DPIX); }
STDMETHODIMP CImageInfo::put_DPIX(LONG newVal) { TAV_IMAGEINFO_PUT(DPIX); }
STDMETHODIMP CImageInfo::get_DPIY(LONG* pVal) { TAV_IMAGEINFO_GET(DPIY, m_info.DPIY); }
STDMETHODIMP CImageInfo::put_DPIY(LONG newVal) { TAV_IMAGEINFO_PUT(DPIY); }
STDMETHODIMP CImageInfo::get_BytesPerLine(LONG* pVal) {
  TAV_IMAGEINFO_GET(BytesPerLine, BytesPerLine(m_info.Width, m_info.BitsPerPixel));
}
STDMETHODIMP CImageInfo::get_BitsPerPixel(LONG* pVal) { TAV_IMAGEINFO_GET(BitsPerPixel, m_info.BitsPerPixel); }
STDMETHODIMP CImageInfo::put_BitsPerPixel(LONG newVal) { TAV_IMAGEINFO_PUT(BitsPerPixel); }

// The lock is not held across the reads, so a put from another thread can fall between two of
// them. After a failure, the fields already read keep their new values.
HRESULT GetImgInfo(IImageInfo* info, IMG_INFO* record) {
  if (!info) return E_INVALIDARG;
  if (!record) return E_POINTER;
  LONG value = 0;
  HRESULT hr = info->get_Width(&value);
  if (FAILED(hr)) return hr;
  record->Width = value;
  if (FAILED(hr = info->get_Height(&value))) return hr;
  record->Height = value;
  if (FAILED(hr = info->get_DPIX(&value))) return hr;
  record->DPIX = value;
  if (FAILED(hr = info->get_DPIY(&value))) return hr;
  record->DPIY = value;
  if (FAILED(hr = info->get_BitsPerPixel(&value))) return hr;
  record->BitsPerPixel = static_cast<WORD>(value);
  if (FAILED(hr = info->get_BytesPerLine(&value))) return hr;
  record->BytesPerLine = value;
  return S_OK;
}

bool GetImgRect(RECT& rect, const TAVRRECT* area, const IMG_INFO& record) {
  rect = RECT{0, 0, 0, 0};
  if (area) {
    // Moving both edges to the origin leaves the extent open, which the equality tests below
    // recognise: left 10 and Width 0 in an image 100 wide first give right 10, then 100. A
    // negative left counts as 0, and Width is measured from there.
    if (area->left > 0) rect.left = rect.right = area->left;
    if (area->top > 0) rect.top = rect.bottom = area->top;
    if (area->Width > 0) rect.right = Saturated(int64_t{rect.left} + area->Width);
    if (area->Height > 0) rect.bottom = Saturated(int64_t{rect.top} + area->Height);
  }
  if (rect.right == rect.left) rect.right = record.Width;
  if (rect.bottom == rect.top) rect.bottom = record.Height;
  return rect.left == 0 && rect.top == 0 && rect.right == record.Width && rect.bottom == record.Height;
}

HRESULT GetImgInfoSize(const IMG_INFO& record, uint64_t* bytes) {
  if (!bytes) return E_POINTER;
  *bytes = 0;
  if (record.Width <= 0 || record.Height <= 0 || record.BitsPerPixel == 0 || record.BytesPerLine <= 0)
    return E_INVALIDARG;
  // Width 10 at 24 bits needs 240 bits: a row of 32 bytes holds 256 and passes, one of 28 holds
  // 224 and is refused.
  const uint64_t rowBits = uint64_t{static_cast<uint32_t>(record.Width)} * record.BitsPerPixel;
  if (uint64_t{static_cast<uint32_t>(record.BytesPerLine)} * 8u < rowBits) return E_INVALIDARG;
  *bytes = uint64_t{static_cast<uint32_t>(record.BytesPerLine)} * static_cast<uint32_t>(record.Height);
  return S_OK;
}
