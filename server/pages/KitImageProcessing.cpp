// The page image's processing: two questions to the engine, every change an operation of
// the hub page, with the arguments converted (rectangles, the rotation code, the punch-hole
// arrays, the source page of Copy and Merge).
#include <vector>

#include "ImageInfo.h"
#include "KitImage.h"
#include "Page.h"
#include "Quenbase.h"
#include "core/FuncTrace.h"
#include "core/RecordInfo.h"

namespace {

// Identifies the TAVRRECT record to GetRecordInfo in DetectPunchHoles, which needs the description
// to build an array of these records for the client.
constexpr GUID kRectangleRecord = tav::MakeGuid("00C69B14-FF9E-4709-B197-8A87B9F57154");  // TAVRRECT

// The hub's rotation code of an IMG_ROTATE (ROT_NO has none).
LONG RotationCode(IMG_ROTATE rotation) {
  // The flipped codes don't run in the order of the plain ones: ROT_LEFT_FLIPPED gives 183 and
  // ROT_DOWN_FLIPPED gives 184, so no arithmetic on the enum can replace this switch.
  switch (rotation) {
    case ROT_DOWN:
      return 180;
    case ROT_LEFT:
      return 270;
    case ROT_FLIPPED:
      return 181;
    case ROT_RIGHT_FLIPPED:
      return 182;
    case ROT_DOWN_FLIPPED:
      return 184;
    case ROT_LEFT_FLIPPED:
      return 183;
    default:
      // An unknown value turns the page by 90 instead of failing. ROT_NO would land here too,
      // which is why Rotate has to return before calling this function.
      return 90;  // ROT_RIGHT, ROT_AUTO and any other value
  }
}

// Turns a corner with extents into four edges: left 10 with Width 5 becomes right 15. The sum is
// formed in 64 bits so that the addition itself can't overflow a LONG.
RECT Plain(const TAVRRECT& r) {
  return RECT{r.left, r.top, static_cast<LONG>(int64_t{r.left} + r.Width), static_cast<LONG>(int64_t{r.top} + r.Height)};
}

TAVRRECT Plain(const RECT& r) {
  // The initialiser is positional, and a TAVRRECT begins with top where a RECT begins with left.
  // Swapping the first two values would still compile and would transpose every rectangle.
  return TAVRRECT{r.top, r.left, static_cast<LONG>(int64_t{r.right} - r.left), static_cast<LONG>(int64_t{r.bottom} - r.top)};
}

// The rectangles of a one-dimensional array of TAVRRECT records; false for any other array.
bool Rectangles(SAFEARRAY* array, std::vector<TAVRRECT>& rects) {
  // The array is judged by its shape alone: one dimension, elements as large as a TAVRRECT, and
  // data present. A null array is refused as well, so callers that allow one must test for it
  // first.
  if (!array || SafeArrayGetDim(array) != 1 || array->cbElements != sizeof(TAVRRECT) || !array->pvData) return false;
  const auto* first = static_cast<const TAVRRECT*>(array->pvData);
  // Elements are taken from the start of the data, so the array's lower bound plays no part. The
  // copy leaves callers independent of the client's array.
  rects.assign(first, first + array->rgsabound[0].cElements);
  return true;
}

}  // namespace

// Shared frame of the operations on one rectangle. AreaOf turns the client's rectangle into hub
// coordinates for m_Page, and op runs only if that succeeded; the lambdas use m_Page without a
// test of their own, so this order must stay. With recorded set, the area is traced after failures
// too, which is why it starts as zeros.
template <class Op>
HRESULT CKitImage::AreaOperation(const CFuncTrace& _tavTrace, TAVRRECT* rect, bool recorded, Op op) {
  RECT area{0, 0, 0, 0};
  HRESULT hr = AreaOf(m_Page, rect, area);
  if (SUCCEEDED(hr)) hr = op(area);
  if (recorded) {
    TAV_NOTE(": <rect.left = ", area.left, "> <rect.top = ", area.top, "> <rect.right = ",
             area.right, "> <rect.vottom = ", area.bottom, ">");
  }
  return HubResult(_tavTrace, hr);
}

STDMETHODIMP CKitImage::IsBlank(VARIANT_BOOL* IsBlank) {
  TAV_TRACE("KitImage.IsBlank", "IsBlank=0x%x", IsBlank);
  if (!IsBlank) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  int flag = 0;
  // The engine's question is passed as a lambda that gets the page handle. The raw answer stays in
  // flag so that the trace can show it beside the VARIANT_BOOL result.
  const HRESULT hr = EngineFlag(
      [&](HPAGE handle, int& answer) { return kRecDetectBlankPage(m_SessionID, handle, &answer); }, flag, IsBlank);
  if (SUCCEEDED(hr)) TAV_NOTE(": <Blank=", flag, ">");
  TAV_RETURN(HubResult(_tavTrace, hr));
}

STDMETHODIMP CKitImage::DetectSkew(LONG* Slope, IMG_ROTATE* Rotation) {
  TAV_TRACE("KitImage.DetectSkew", "Slope=0x%x, Rotation=0x%x", Slope, Rotation);
  if (!Slope || !Rotation) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  HPAGE handle = nullptr;
  HRESULT hr = EnginePage(handle);
  // The engine writes to local ints, and the client's variables are assigned only after both calls
  // succeeded. On failure Slope and Rotation keep what the client had in them.
  int slope = 0, rotation = ROT_NO;
  if (SUCCEEDED(hr)) hr = kRecDetectImgSkew(m_SessionID, handle, &slope, &rotation);
  if (SUCCEEDED(hr)) *Slope = slope, *Rotation = static_cast<IMG_ROTATE>(rotation);
  TAV_RETURN(HubResult(_tavTrace, hr));
}

STDMETHODIMP CKitImage::Deskew(LONG Slope) {
  TAV_TRACE("KitImage.Deskew", "Slope=%l", Slope);
  // Without a hub page the answer is E_FAIL, and it passes through HubResult like a code from the
  // hub. The other whole-page operations follow the same pattern.
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->Deskew(Slope) : E_FAIL));
}

STDMETHODIMP CKitImage::Despeckle() {
  TAV_TRACE("KitImage.Despeckle", "");
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->Despeckle() : E_FAIL));
}

STDMETHODIMP CKitImage::Invert(TAVRRECT* Rect) {
  TAV_TRACE("KitImage.Invert", "TAVRRECT=0x%x", Rect);
  TAV_RETURN(AreaOperation(_tavTrace, Rect, true, [&](const RECT& area) { return m_Page->Invert(&area); }));
}

STDMETHODIMP CKitImage::Rotate(IMG_ROTATE Rotation) {
  TAV_TRACE("KitImage.Rotate", "IMG_ROTATE=%l", Rotation);
  // No rotation is a success that never reaches the page, so it returns S_OK even when there is no
  // hub page.
  if (Rotation == ROT_NO) TAV_RETURN(S_OK);
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->Rotate(RotationCode(Rotation)) : E_FAIL));
}

STDMETHODIMP CKitImage::Convert2BW(IMG_CONVERSION Conversion, LONG Brightness, LONG Threshold, IMG_RESENH ResolEnh) {
  TAV_TRACE("KitImage.Convert2BW", "IMG_CONVERSION=%l, Brightness=%l, Threshold=%l, IMG_RESENH=%l", Conversion,
            Brightness, Threshold, ResolEnh);
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->Convert2BW(Conversion, Brightness, Threshold, ResolEnh) : E_FAIL));
}

STDMETHODIMP CKitImage::DespeckleByMethod(TAVRRECT* Rect, DESPECKLE_METHOD Method, LONG Level) {
  TAV_TRACE("KitImage.DespeckleByMethod", "");
  TAV_RETURN(AreaOperation(_tavTrace, Rect, false,
                           [&](const RECT& area) { return m_Page->DespeckleByMethod(&area, Method, Level); }));
}

STDMETHODIMP CKitImage::RemoveBorders(LONG MaxWidth) {
  TAV_TRACE("KitImage.RemoveBorders", "");
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->RemoveBorders(MaxWidth) : E_FAIL));
}

STDMETHODIMP CKitImage::AutoCrop(LONG LeftRightMargin, LONG TopBottomMargin, LONG Flags) {
  TAV_TRACE("KitImage.AutoCrop", "");
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->AutoCrop(LeftRightMargin, TopBottomMargin, Flags) : E_FAIL));
}

STDMETHODIMP CKitImage::Erode(ERO_DIL_TYPE Type) {
  TAV_TRACE("KitImage.Erode", "");
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->Erode(Type) : E_FAIL));
}

STDMETHODIMP CKitImage::Dilate(ERO_DIL_TYPE Type) {
  TAV_TRACE("KitImage.Dilate", "");
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->Dilate(Type) : E_FAIL));
}

STDMETHODIMP CKitImage::Convert(LONG BitsPerPixel, LONG Flags) {
  TAV_TRACE("KitImage.Convert", "");
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->Convert(BitsPerPixel, Flags) : E_FAIL));
}

STDMETHODIMP CKitImage::Fill(TAVRRECT* Rect, OLE_COLOR Color, FILLAREA_FLAGS Flags) {
  TAV_TRACE("KitImage.Fill", "TAVRRECT=0x%x", Rect);
  TAV_RETURN(AreaOperation(_tavTrace, Rect, true, [&](const RECT& area) { return m_Page->Fill(&area, Color, Flags); }));
}

// Finds the hub page behind a client's image by way of the private interface. An IImage that
// doesn't answer _IPrivatePage fails here with the query's own error, and the code from resolve()
// decides the result at the end.
HRESULT CKitImage::HubPageOf(IImage* image, DM::IP<DM::IDMPage>& page) {
  if (!image) return E_INVALIDARG;
  ATL::CComPtr<_IPrivatePage> privatePage;
  HRESULT hr = image->QueryInterface(IID__IPrivatePage, reinterpret_cast<void**>(&privatePage));
  ATL::CComPtr<IUnknown> hubPage;
  if (SUCCEEDED(hr)) hr = privatePage->get_PAGEPtr(&hubPage);
  if (SUCCEEDED(hr)) {
    page = hubPage.p;
    hr = page.resolve();
  }
  return hr;
}

// Shared frame of Copy and Merge. The source page is found first, so a null image gives
// E_INVALIDARG before either rectangle is examined. Each rectangle is then resolved against its
// own page, the target on m_Page and the source on from; mixing them up would apply the wrong
// page's dimensions.
template <class Op>
HRESULT CKitImage::PasteFrom(const CFuncTrace& _tavTrace, TAVRRECT* target, IImage* image, TAVRRECT* source, Op op) {
  DM::IP<DM::IDMPage> from;
  HRESULT hr = HubPageOf(image, from);
  RECT targetArea{}, sourceArea{};
  if (SUCCEEDED(hr)) hr = AreaOf(m_Page, target, targetArea);
  if (SUCCEEDED(hr)) hr = AreaOf(from, source, sourceArea);
  if (SUCCEEDED(hr)) hr = op(targetArea, sourceArea, from);
  return HubResult(_tavTrace, hr);
}

STDMETHODIMP CKitImage::Copy(TAVRRECT* RectTarget, IImage* ImageSource, TAVRRECT* RectSource) {
  TAV_TRACE("KitImage.Copy", "");
  TAV_RETURN(PasteFrom(_tavTrace, RectTarget, ImageSource, RectSource,
                       [&](const RECT& target, const RECT& source, const DM::IP<DM::IDMPage>& from) {
                         return m_Page->Copy(&target, &source, from);
                       }));
}

STDMETHODIMP CKitImage::Merge(TAVRRECT* RectTarget, IImage* ImageSource, TAVRRECT* RectSource, OLE_COLOR Color) {
  TAV_TRACE("KitImage.Merge", "");
  TAV_RETURN(PasteFrom(_tavTrace, RectTarget, ImageSource, RectSource,
                       [&](const RECT& target, const RECT& source, const DM::IP<DM::IDMPage>& from) {
                         return m_Page->Merge(&target, &source, from, Color);
                       }));
}

STDMETHODIMP CKitImage::DetectPunchHoles(SAFEARRAY* ROIs, LONG MinDiameter, LONG MaxDiameter, SAFEARRAY** Holes) {
  TAV_TRACE("KitImage.DetectPunchHoles", "");
  // From here each step is guarded by hr instead of returning early, so that all paths meet at the
  // release of found.
  HRESULT hr = Holes ? S_OK : E_POINTER;
  std::vector<TAVRRECT> given;
  std::vector<RECT> regions;
  // An empty one-dimensional array is the whole page; any other array must hold rectangles.
  const bool none = !ROIs || (SafeArrayGetDim(ROIs) == 1 && ROIs->rgsabound[0].cElements == 0);
  if (SUCCEEDED(hr) && !none && !Rectangles(ROIs, given)) hr = E_INVALIDARG;
  if (SUCCEEDED(hr) && given.size() == 1) {
    // One region reaches the edges where its extent is 0; without the page's record, none.
    RECT area{};
    if (SUCCEEDED(AreaOf(m_Page, &given[0], area))) regions.push_back(area);
  } else if (SUCCEEDED(hr)) {
    // Several regions are converted literally, with no extension to the page edges: left 100 with
    // Width 0 gives right 100, an area without width.
    for (const TAVRRECT& r : given) regions.push_back(Plain(r));
  }
  RECT* found = nullptr;
  LONG count = 0;
  if (SUCCEEDED(hr)) {
    // With 1 as the mode, found and count are filled by the hub. RemovePunchHoles calls the same
    // method with 2 and hands its own holes in through these two parameters. An empty region list
    // is passed as a null pointer with count 0.
    hr = m_Page ? m_Page->PunchHoles(regions.empty() ? nullptr : regions.data(), static_cast<LONG>(regions.size()),
                                     &found, &count, 1, MinDiameter, MaxDiameter)
                : E_FAIL;
  }
  ATL::CComPtr<IRecordInfo> record;
  // An array of VT_RECORD can't be created without the record's description, so a failed lookup
  // fails the whole call even though the holes were found.
  if (SUCCEEDED(hr)) hr = GetRecordInfo(static_cast<IDispatch*>(Self()), kRectangleRecord, &record);
  SAFEARRAY* array = nullptr;
  if (SUCCEEDED(hr)) {
    // A page without holes yields an array of zero elements and not a null pointer, so the client
    // can read its bounds in either case.
    SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
    array = SafeArrayCreateEx(VT_RECORD, 1, &bound, record);
    if (!array) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) {
    // The new array isn't known to anyone else yet, so its data is written without locking it.
    // Holes receives the array only after it is filled, and from then on the client owns it.
    auto* out = static_cast<TAVRRECT*>(array->pvData);
    for (LONG i = 0; i < count; ++i) out[i] = Plain(found[i]);
    *Holes = array;
  }
  // The rectangles found by the hub are released here after they have been copied into the
  // client's array, on success and failure alike.
  kRecFree(found);
  TAV_RETURN(HubResult(_tavTrace, hr));
}

STDMETHODIMP CKitImage::RemovePunchHoles(SAFEARRAY* Holes) {
  TAV_TRACE("KitImage.RemovePunchHoles", "");
  std::vector<TAVRRECT> given;
  // An empty array is refused here, whereas DetectPunchHoles reads one as the whole page: there is
  // nothing to remove without holes.
  if (!Rectangles(Holes, given) || given.empty()) TAV_RETURN(HubResult(_tavTrace, E_INVALIDARG));
  std::vector<RECT> holes;
  for (const TAVRRECT& r : given) holes.push_back(Plain(r));
  // PunchHoles takes the address of a pointer, hence this variable. The memory still belongs to
  // the vector, which has to outlive the call.
  RECT* first = holes.data();
  LONG count = static_cast<LONG>(holes.size());
  TAV_RETURN(HubResult(_tavTrace, m_Page ? m_Page->PunchHoles(nullptr, 0, &first, &count, 2, 0, 0) : E_FAIL));
}

// The page's own line removal, limited to the rectangle; the collection is the page's.
STDMETHODIMP CKitImage::RemoveLines(TAVRRECT* Rect, IDispatch** RemovedLines) {
  TAV_TRACE("KitImage.RemoveLines", "");
  // Unlike the other area operations, this one goes to the owning page object and not to m_Page,
  // while AreaOperation still resolves the rectangle and converts the result.
  TAV_RETURN(AreaOperation(_tavTrace, Rect, false,
                           [&](const RECT& area) { return m_pOwner->RemoveEngineLines(&area, RemovedLines); }));
}
