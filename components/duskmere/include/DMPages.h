// Hub pages: the page list of a hub document (IDMPages) and its pages (IDMPage), with the
// engine page each page holds (IDMKernelPage) and the page image's description (IDMImage).
#pragma once

#include "DMDocument.h"
#include "QuenbaseImages.h"

namespace DM {

// The engine's page handle: the handle of the page's engine image (with its variants and
// recognition results).
using HENGINEPAGE = HPAGE;

// PAGESTATE bits the hub maintains.
enum DMPageState : LONG {
  DM_PS_LOADED = 0x1,            // set on insertion
  DM_PS_RECOGNIZED = 0x2,        // a recognition result is held
  DM_PS_PREPROCESSED = 0x40,
  DM_PS_EXPORTED = 0x10,
  DM_PS_HAS_ZONES = 0x100,       // any zone list is not empty
  DM_PS_HAS_TEXT = 0x200,        // letters are held
  DM_PS_ZONES_EDITED = 0x400,
  DM_PS_TEXT_EDITED = 0x800,
  DM_PS_PROOFED = 0x1000,
  DM_PS_FAZ = 0x8000,            // client bit
  DM_PS_KEEPZONEODER = 0x10000,  // client bit
  DM_PS_SELECTED = 0x20000,
  DM_PS_ACTIVE = 0x40000,        // at most one page of a document
  DM_PS_BOOKMARKED = 0x100000,   // client bit
  DM_PS_HAS_NOTE = 0x400000,     // the note is not empty
};
// A page operation on a page whose document was closed.
inline constexpr HRESULT DM_E_DOCUMENTCLOSED = static_cast<HRESULT>(0x8004DD22u);

// The bits IDMPage::ChangeState accepts.
inline constexpr LONG DM_PS_CLIENTBITS = DM_PS_FAZ | DM_PS_KEEPZONEODER | DM_PS_BOOKMARKED;

// The description of a page image (24 bytes, zeroed by the caller): width and height in
// pixels, horizontal and vertical dpi, bits per pixel, 0.
struct DMImageInfo {
  LONG width;
  LONG height;
  LONG dpiX;
  LONG dpiY;
  LONG bitsPerPixel;
  LONG reserved;
};
static_assert(sizeof(DMImageInfo) == 24);

// One image of a page (kind 2: the current page image).
struct IDMImage : IUnknown {
  STDMETHOD(GetInfo)(DMImageInfo* info) = 0;  // 3
};

// The page's engine page; the handle is fetched on every use, never kept by callers.
struct IDMKernelPage : IUnknown {
  STDMETHOD(GetHPage)(HENGINEPAGE* page) = 0;  // 3: null when the page has no image
};

struct IDMZones;
struct IDMRealTimeZoneManager;
struct IDMLetter;
struct DMLetterScope;

// A hub page: a hub-wide unique id that is never reused, kept across moves and saved; its
// state word; note; origin; engine page; statistics; client data; zones and letters.
// Its events are raised on the environment of the document that holds it.
struct IDMPage : IUnknown {
  STDMETHOD(GetIndex)(LONG* index) = 0;                    // 3: -1 when in no document
  STDMETHOD(GetUniqueID)(LONG* id) = 0;                    // 4
  STDMETHOD(GetState)(LONG* state) = 0;                    // 5
  // Only DM_PS_CLIENTBITS (E_INVALIDARG for others); raises "PSChanged" when the word changes.
  STDMETHOD(ChangeState)(LONG set, LONG clear) = 0;        // 6
  STDMETHOD(IsSelected)(LONG* selected) = 0;               // 7
  STDMETHOD(Select)() = 0;                                 // 8
  STDMETHOD(Deselect)() = 0;                               // 9
  STDMETHOD(GetNote)(IP<ICVVar>* note) = 0;                // 10: wide text
  STDMETHOD(SetNote)(const OLECHAR* note) = 0;             // 11: null sets empty
  // The source file (wide text, empty when none) and its 0-based page (-1 when none).
  STDMETHOD(GetOrigin)(IP<ICVVar>* source, LONG* page) = 0;  // 12
  STDMETHOD(GetKernelPage)(IP<IDMKernelPage>* page) = 0;   // 13
  STDMETHOD(PrepareKernelPage)() = 0;                      // 14: E_FAIL when there is no image
  STDMETHOD(GetImage)(LONG kind, IP<IDMImage>* image) = 0;  // 15: kind 2; E_FAIL without image
  STDMETHOD(GetStatistics)(IP<IDMStatistics>* statistics) = 0;  // 16
  STDMETHOD(GetClientDatas)(IP<IDMClientDatas>* datas) = 0;     // 17
  STDMETHOD(AfterInsert)() = 0;                            // 18: S_OK
  STDMETHOD(GetOCRZones)(IP<IDMZones>* zones) = 0;         // 19
  STDMETHOD(GetUserZones)(IP<IDMZones>* zones) = 0;        // 20
  STDMETHOD(GetBackgroundZones)(IP<IDMZones>* zones) = 0;  // 21
  STDMETHOD(GetLetterCount)(const DMLetterScope* scope, LONG* count) = 0;            // 22
  // Letter index -1: all letters of the scope in reading order; k: a one-element vector;
  // k past the end: DISP_E_BADINDEX. Elements are object values holding IDMLetter.
  STDMETHOD(GetLetters)(const DMLetterScope* scope, IP<ICVVector>* letters) = 0;     // 23
  STDMETHOD(NotifyZoneChange)(LONG flags) = 0;                                       // 24
  STDMETHOD(GetFormFieldName)(LONG zone, IP<ICVVar>* name) = 0;                      // 25
  STDMETHOD(SetFormFieldName)(LONG zone, BSTR name) = 0;                             // 26
  // S_OK when the user zones kept before the last recognition were put back, else S_FALSE.
  STDMETHOD(RestoreUserZones)() = 0;                                                 // 27
  // New horizontal and vertical dpi (cx, cy) for the original and current variants of the
  // image; raises "PImageChanged". E_FAIL without image, E_INVALIDARG for values below 1.
  STDMETHOD(SetResolution)(const SIZE* dpi) = 0;                                     // 28
  // The page's zone editor (a new face on the history the page keeps).
  STDMETHOD(GetRealTimeZoneManager)(IP<IDMRealTimeZoneManager>* editor) = 0;        // 29

  // Image operations on the current variant of the page's image. Each one that changes it
  // drops the recognition result, marks the document modified and raises "PImageChanged";
  // E_FAIL without image, the engine's failures as they are. Rectangles are pixels of the
  // current variant (null: all of it), clipped to it.
  // code: 90, 180, 270 (clockwise), 181 mirrored, 182 a right turn mirrored, 183 a left turn
  // mirrored, 184 upside down mirrored; others E_INVALIDARG.
  STDMETHOD(Rotate)(LONG code) = 0;                                                  // 30
  STDMETHOD(Deskew)(LONG slope) = 0;                                                 // 31: 0 finds it
  STDMETHOD(Despeckle)() = 0;                                                        // 32
  STDMETHOD(DespeckleByMethod)(const RECT* rect, LONG method, LONG level) = 0;       // 33
  STDMETHOD(Invert)(const RECT* rect) = 0;                                           // 34
  STDMETHOD(Fill)(const RECT* rect, OLE_COLOR color, LONG flags) = 0;                // 35: 0 inside, 1 outside, 2 flexible depth
  // The source page's area scaled into the target rectangle; the source may be this page.
  STDMETHOD(Copy)(const RECT* target, const RECT* source, IP<IDMPage> page) = 0;     // 36
  // As Copy, leaving out the source's pixels of colour (the transparent colour).
  STDMETHOD(Merge)(const RECT* target, const RECT* source, IP<IDMPage> page, OLE_COLOR color) = 0;  // 37
  STDMETHOD(Convert2BW)(LONG conversion, LONG brightness, LONG threshold, LONG resolEnhancement) = 0;  // 38
  STDMETHOD(Convert)(LONG bitsPerPixel, LONG flags) = 0;                             // 39: flags accepted
  STDMETHOD(RemoveBorders)(LONG maxWidth) = 0;                                       // 40
  STDMETHOD(AutoCrop)(LONG leftRightMargin, LONG topBottomMargin, LONG flags) = 0;   // 41
  STDMETHOD(Erode)(LONG type) = 0;                                                   // 42
  STDMETHOD(Dilate)(LONG type) = 0;                                                  // 43
  // mode 1 finds holes in regions (null or count 0: the whole page) of minDiameter to
  // maxDiameter pixels: *holes (engine memory, kRecFree; null when none) and *holeCount;
  // the image is not changed. mode 2 removes the *holeCount holes at *holes.
  STDMETHOD(PunchHoles)(const RECT* regions, LONG count, RECT** holes, LONG* holeCount, LONG mode, LONG minDiameter,
                        LONG maxDiameter) = 0;                                       // 44

  // Page operations, in the settings collection of the page's document (DM_E_DOCUMENTCLOSED,
  // like GetKernelPage, once that document is closed). Each that changes
  // the page raises "PSChanged" or "PImageChanged" and marks the document modified.
  // Preprocessing as the collection's image settings ask (rotation, deskew, despeckle):
  // PS_PREPROCESSED; a recognition result is dropped. E_FAIL without image.
  STDMETHOD(ImagePreprocess)() = 0;                                                  // 45
  // The OCR zones that layout analysis finds replace the page's OCR zones (no letters).
  STDMETHOD(LocateZones)() = 0;                                                      // 46
  // The filling method of each user zone: FM_DEFAULT (1) unless one was set.
  STDMETHOD(DetectFillingMethod)() = 0;                                              // 47
  // The user zones as they are become the page's form template (kept until the next call).
  STDMETHOD(CreateFormTemplate)() = 0;                                               // 48
  // A form template file: the zone file of the form template (the user zones when none was
  // created) with a line "FORM <width> <height> <dpi>" of the page image. Applying one gives
  // the page its zones as user zones, scaled from the form's page size to this page's.
  STDMETHOD(SaveFormTemplate)(const OLECHAR* file) = 0;                              // 49
  STDMETHOD(ApplyFormTemplate)(const OLECHAR* file) = 0;                             // 50
  // An image operation as those above: the rule lines in rect (null: everywhere) leave the
  // black-and-white variant (kRecLineRemoval), their records stay with the image.
  STDMETHOD(RemoveLines)(const RECT* rect) = 0;                                      // 51
};

// The page list of a hub document. Positions are 0-based; -1 as an insertion position means
// after the last page. A page is addressed by (flags, mask) when (state & mask) ==
// (flags & mask). Unknown indices and ids give DISP_E_BADINDEX. List edits (insertions,
// removals, moves) can be undone, 16 deep; Save and Open clear the history.
struct IDMPages : IUnknown {
  STDMETHOD(Count)(LONG* count) = 0;                                                // 3
  STDMETHOD(Item)(LONG index, IP<IDMPage>* page) = 0;                               // 4
  STDMETHOD(ItemByUniqueID)(LONG id, IP<IDMPage>* page) = 0;                        // 5
  STDMETHOD(CountByState)(LONG flags, LONG mask, LONG* count) = 0;                  // 6
  STDMETHOD(Indices)(LONG flags, LONG mask, IP<ICVVector>* indices) = 0;            // 7
  STDMETHOD(UniqueIDs)(LONG flags, LONG mask, IP<ICVVector>* ids) = 0;              // 8
  // Pages first..last (-1: the last page) as object values.
  STDMETHOD(GetItems)(LONG first, LONG last, IP<ICVVector>* pages) = 0;             // 9
  STDMETHOD(Remove)(LONG position) = 0;                                             // 10: "RemovePage"
  // Mode 3 moves the page at source, mode 0 every page (source -1), to position in target
  // (this list or another document's): "MovePages" within a list, else "RemovePage(s)" here
  // and "NewPage" there.
  STDMETHOD(Move)(LONG mode, IP<IDMPages> target, LONG position, LONG source) = 0;  // 11
  // As Move, inserting copies with new ids: "NewPage" in the target.
  STDMETHOD(Copy)(LONG mode, IP<IDMPages> target, LONG position, LONG source) = 0;  // 12
  STDMETHOD(CopyByState)(LONG flags, LONG mask, IP<IDMPages> target, LONG position) = 0;  // 13
  STDMETHOD(MoveByState)(LONG flags, LONG mask, IP<IDMPages> target, LONG position) = 0;  // 14
  STDMETHOD(RemoveByState)(LONG flags, LONG mask) = 0;                              // 15: "RemovePages"
  STDMETHOD(RemoveAll)(LONG first, LONG last) = 0;                                  // 16: positions, -1 last
  STDMETHOD(SelectAll)() = 0;                                                       // 17
  STDMETHOD(DeselectAll)() = 0;                                                     // 18
  STDMETHOD(SelectByState)(LONG flags, LONG mask) = 0;                              // 19: selects those, others stay
  STDMETHOD(UndoCount)(LONG* count, LONG flags) = 0;                                // 20
  STDMETHOD(RedoCount)(LONG* count, LONG flags) = 0;                                // 21
  STDMETHOD(Undo)() = 0;                                                            // 22: S_FALSE when none
  STDMETHOD(Redo)() = 0;                                                            // 23: S_FALSE when none
  // A new page holding the engine image, which the hub owns from then on (also when a later
  // step of the caller fails); raises "NewPage". second receives nothing (null).
  STDMETHOD(InsertImage)(LONG position, HIMG image, IP<IDMPage>* page, IP<IUnknown>* second) = 0;  // 24
};

}  // namespace DM

TAV_INTERFACE_ID(DM::IDMImage, "5B0E3C40-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMKernelPage, "5B0E3C41-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMPage, "CCB1E07A-05CE-470D-B7CC-0511DD6AC548");
TAV_INTERFACE_ID(DM::IDMPages, "5B0E3C42-8A5F-4C7E-9D0B-2E61A4C7F301");

namespace DM {
inline HRESULT IDMDocument::GetPages(IDMPages** pages) {
  if (!pages) return E_POINTER;
  *pages = nullptr;
  IP<IDMPages> held;
  HRESULT hr = GetPages(&held);
  if (SUCCEEDED(hr) && held) {
    *pages = held.get();
    (*pages)->AddRef();
  }
  return hr;
}
}  // namespace DM
