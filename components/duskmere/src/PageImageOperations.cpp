// A hub page's image operations: each runs one engine function on the page's image, then
// drops the recognition result the changed image no longer matches and reports the change.
#include "Document.h"
#include "Page.h"
#include "Quenbase.h"

namespace duskmere {
namespace {

// Negative engine codes pass through unchanged, since a negative HRESULT means failure too. Zero
// and positive codes both become S_OK, so a positive code does not stop an edit.
HRESULT Result(RECERR rc) { return rc < 0 ? static_cast<HRESULT>(rc) : S_OK; }

// The engine's IMG_ROTATE for a hub rotation code; ROT_NO for an unknown code.
int EngineRotation(LONG code) {
  // ROT_NO doubles as the mark for a refused code, so asking Rotate for 0 degrees gives
  // E_INVALIDARG as well and leaves the image alone.
  switch (code) {
    case 90:
      return quenbase::ROT_RIGHT;
    case 180:
      return quenbase::ROT_DOWN;
    case 270:
      return quenbase::ROT_LEFT;
    case 181:
      return quenbase::ROT_FLIPPED;
    case 182:
      return quenbase::ROT_RIGHT_FLIPPED;
    case 183:
      return quenbase::ROT_LEFT_FLIPPED;
    case 184:
      return quenbase::ROT_DOWN_FLIPPED;
    default:
      return quenbase::ROT_NO;
  }
}

}  // namespace

// The lock covers just the read of the handle; the engine calls that use it are made after the
// lock is released.
void* Page::ImageHandle() {
  std::lock_guard guard(m_lock);
  return m_image.Handle();
}

// A page in no document has nothing to mark and no index to report, so it stays silent. The
// document is marked modified before the event is raised.
void Page::ImageChanged() {
  DM::IP<DM::IDMDocument> owner = Owner();
  if (!owner) return;
  Document::From(owner.get())->MarkModified();
  LONG index = -1;
  GetIndex(&index);
  EventBatch events;
  events.Add("PImageChanged").Set("Index", index).Set("PageId", m_id);
  Raise(events);
}

template <class Edit>
HRESULT Page::EditImage(Edit edit) {
  // The order matters: a failed engine call returns before anything else is touched, so the old
  // recognition result survives a refused edit. After a success the result is cleared before the
  // event is raised, so that listeners do not meet text read from the earlier image.
  const int sid = Sid();
  HIMG image = static_cast<HIMG>(ImageHandle());
  if (!image) return E_FAIL;
  HRESULT hr = Result(edit(sid, image));
  if (FAILED(hr)) return hr;
  ClearRecognition();
  ImageChanged();
  return S_OK;
}

STDMETHODIMP Page::Rotate(LONG code) {
  const int rotation = EngineRotation(code);
  if (rotation == quenbase::ROT_NO) return E_INVALIDARG;
  return EditImage([rotation](int sid, HIMG img) { return kRecRotateImg(sid, img, rotation); });
}

STDMETHODIMP Page::Deskew(LONG slope) {
  return EditImage([slope](int sid, HIMG img) { return kRecDeskewImg(sid, img, slope); });
}

STDMETHODIMP Page::Despeckle() { return EditImage(kRecDespeckleImg); }

STDMETHODIMP Page::DespeckleByMethod(const RECT* rect, LONG method, LONG level) {
  return EditImage([&](int sid, HIMG img) { return kRecDespeckleImgByMethod(sid, img, rect, method, level); });
}

STDMETHODIMP Page::Invert(const RECT* rect) {
  return EditImage([rect](int sid, HIMG img) { return kRecInvertImgArea(sid, img, rect); });
}

STDMETHODIMP Page::Fill(const RECT* rect, OLE_COLOR color, LONG flags) {
  return EditImage([&](int sid, HIMG img) { return kRecFillImgArea(sid, img, rect, color, flags); });
}

STDMETHODIMP Page::Copy(const RECT* target, const RECT* source, DM::IP<DM::IDMPage> page) {
  Page* from = Page::From(page.get());
  if (!from) return E_INVALIDARG;
  // The source page is only read: EditImage clears the recognition and reports the change for this
  // page alone.
  HIMG sourceImage = static_cast<HIMG>(from->ImageHandle());
  if (!sourceImage) return E_FAIL;
  return EditImage([&](int sid, HIMG img) { return kRecCopyImgArea(sid, img, target, sourceImage, source); });
}

STDMETHODIMP Page::Merge(const RECT* target, const RECT* source, DM::IP<DM::IDMPage> page, OLE_COLOR color) {
  Page* from = Page::From(page.get());
  if (!from) return E_INVALIDARG;
  HIMG sourceImage = static_cast<HIMG>(from->ImageHandle());
  if (!sourceImage) return E_FAIL;
  return EditImage([&](int sid, HIMG img) { return kRecMergeImgArea(sid, img, target, sourceImage, source, color); });
}

STDMETHODIMP Page::Convert2BW(LONG conversion, LONG brightness, LONG threshold, LONG resolEnhancement) {
  return EditImage([&](int sid, HIMG img) {
    return kRecConvertImg2BW(sid, img, conversion, brightness, threshold, resolEnhancement, nullptr);
  });
}

STDMETHODIMP Page::Convert(LONG bitsPerPixel, LONG) {
  // The engine takes a WORD, so the range is checked before the cast; 65537 would otherwise arrive
  // as 1.
  if (bitsPerPixel < 0 || bitsPerPixel > 0xFFFF) return E_INVALIDARG;
  return EditImage([bitsPerPixel](int sid, HIMG img) {
    return kRecTransformImg(sid, img, quenbase::II_CURRENT, nullptr, nullptr, static_cast<WORD>(bitsPerPixel), nullptr);
  });
}

STDMETHODIMP Page::RemoveBorders(LONG maxWidth) {
  return EditImage([maxWidth](int sid, HIMG img) { return kRecRemoveBorders(sid, img, maxWidth); });
}

STDMETHODIMP Page::AutoCrop(LONG leftRightMargin, LONG topBottomMargin, LONG flags) {
  return EditImage([&](int sid, HIMG img) { return kRecAutoCropImg(sid, img, leftRightMargin, topBottomMargin, flags); });
}

STDMETHODIMP Page::RemoveLines(const RECT* rect) {
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  return EditImage([rect](int sid, HIMG img) { return kRecLineRemoval(sid, img, rect); });
}

STDMETHODIMP Page::Erode(LONG type) {
  return EditImage([type](int sid, HIMG img) { return kRecErodeImg(sid, img, type); });
}

STDMETHODIMP Page::Dilate(LONG type) {
  return EditImage([type](int sid, HIMG img) { return kRecDilateImg(sid, img, type); });
}

STDMETHODIMP Page::PunchHoles(const RECT* regions, LONG count, RECT** holes, LONG* holeCount, LONG mode,
                              LONG minDiameter, LONG maxDiameter) {
  if (!holes || !holeCount) return E_POINTER;
  // Mode 2 reads the holes the caller passes in, so it has to branch off before the two outputs
  // are reset below. It changes the image and therefore goes through EditImage.
  if (mode == 2) {
    return EditImage([&](int sid, HIMG img) { return kRecRemovePunchHoles(sid, img, *holes, *holeCount); });
  }
  if (mode != 1) return E_INVALIDARG;
  *holes = nullptr;
  *holeCount = 0;
  // Detection, mode 1, leaves the image and its recognition as they are, so it bypasses EditImage
  // and raises no event.
  HIMG image = static_cast<HIMG>(ImageHandle());
  if (!image) return E_FAIL;
  // The count is handed on only after a success, so a failed call leaves the caller's count at 0.
  int found = 0;
  HRESULT hr = Result(kRecDetectPunchHoles(Sid(), image, regions, count, minDiameter, maxDiameter, holes, &found));
  if (SUCCEEDED(hr)) *holeCount = found;
  return hr;
}

}  // namespace duskmere
