// The Image object of a page: the page image as the engine holds it, behind IImage. It holds
// no pixels and no image state: every call reads the page's hub page and the engine afresh
// (taking the engine page handle from the hub page each time), and every change is an
// operation of the hub page. Cached by its page, whose reference count it shares.
#pragma once

#include "DMPages.h"
#include "QuenbaseImages.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "core/HubPtr.h"

class CKitPage;
class CFuncTrace;

class CKitImage : public ATL::IDispatchImpl<IImage, &IID_IImage, &LIBID_Tavrelix, 9, 0>,
                  public CErrorInfoImpl<&CLSID_Image, &IID_IImage>,
                  public ATL::CComTearOffObjectBase<CKitPage, ATL::CComMultiThreadModel> {
 public:
  CKitImage();
  ~CKitImage();

  BEGIN_COM_MAP(CKitImage)
  COM_INTERFACE_ENTRY(IImage)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // IImage: description, copies and rendering (KitImage.cpp).
  STDMETHOD(get_ImageInfo)(IMAGEINDEX Image, IImageInfo** ImageInfo) override;
  STDMETHOD(get_Paletted)(IMAGEINDEX Image, VARIANT_BOOL* Paletted) override;
  STDMETHOD(get_Palette)(IMAGEINDEX Image, VARIANT* Palette) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_Document)(IDocument** Document) override;
  STDMETHOD(put_Resolution)(TAVRSIZE Resolution) override;
  STDMETHOD(MatchFileFormat)(IMF_FORMAT ImgFileFormat, VARIANT_BOOL* Enable) override;
  STDMETHOD(GetToMemory)(IMAGEINDEX Image, TAVRRECT* Rect, IMemoryBitmap** MemoryBitmap) override;
  STDMETHOD(TransformCoordinates)(IMAGEINDEX SrcImage, TAVRPOINT* Point, IMAGEINDEX DstImage,
                                  TAVRPOINT* Trans) override;
  STDMETHOD(Render)(LONG_PTR DC, TAVRRECT SourceRect, TAVRRECT DestRect, IMAGEINDEX Image) override;
  STDMETHOD(RenderToMemory)(TAVRRECT SourceRect, TAVRSIZE DestSize, IMAGEINDEX Image,
                            IMemoryBitmap** MemoryBitmap) override;
  STDMETHOD(RenderToMemoryByParams)(TAVRRECT SourceRect, TAVRSIZE DestSize, IMAGEINDEX Image,
                                    IMG_STRETCHMODE StretchMode, IMG_LINEORDER LineOrder, IMG_RGBORDER RGBOrder,
                                    VARIANT_BOOL Strict, IMemoryBitmap** MemoryBitmap) override;
  STDMETHOD(GetOrigin)(BSTR* Source, LONG* PageNamber) override;

  // IImage: processing (KitImageProcessing.cpp).
  STDMETHOD(IsBlank)(VARIANT_BOOL* IsBlank) override;
  STDMETHOD(DetectSkew)(LONG* Slope, IMG_ROTATE* Rotation) override;
  STDMETHOD(Deskew)(LONG Slope) override;
  STDMETHOD(Despeckle)() override;
  STDMETHOD(Invert)(TAVRRECT* Rect) override;
  STDMETHOD(Rotate)(IMG_ROTATE Rotation) override;
  STDMETHOD(Convert2BW)(IMG_CONVERSION Conversion, LONG Brightness, LONG Threshold, IMG_RESENH ResolEnh) override;
  STDMETHOD(DespeckleByMethod)(TAVRRECT* Rect, DESPECKLE_METHOD Method, LONG Level) override;
  STDMETHOD(DetectPunchHoles)(SAFEARRAY* ROIs, LONG MinDiameter, LONG MaxDiameter, SAFEARRAY** Holes) override;
  STDMETHOD(RemovePunchHoles)(SAFEARRAY* Holes) override;
  STDMETHOD(RemoveBorders)(LONG MaxWidth) override;
  STDMETHOD(AutoCrop)(LONG LeftRightMargin, LONG TopBottomMargin, LONG Flags) override;
  STDMETHOD(Erode)(ERO_DIL_TYPE Type) override;
  STDMETHOD(Dilate)(ERO_DIL_TYPE Type) override;
  STDMETHOD(Convert)(LONG BitsPerPixel, LONG Flags) override;
  STDMETHOD(Fill)(TAVRRECT* Rect, OLE_COLOR Color, FILLAREA_FLAGS Flags) override;
  STDMETHOD(Copy)(TAVRRECT* RectTarget, IImage* ImageSource, TAVRRECT* RectSource) override;
  STDMETHOD(Merge)(TAVRRECT* RectTarget, IImage* ImageSource, TAVRRECT* RectSource, OLE_COLOR Color) override;
  STDMETHOD(RemoveLines)(TAVRRECT* Rect, IDispatch** RemovedLines) override;

 private:
  IImage* Self() { return static_cast<IImage*>(this); }
  // The engine page handle of a hub page, taken afresh for one call.
  static HRESULT EnginePage(const DM::IP<DM::IDMPage>& page, HPAGE& handle);
  HRESULT EnginePage(HPAGE& handle) { return EnginePage(m_Page, handle); }
  // A rectangle of a hub page's current variant (GetImgRect: a missing rectangle or extent
  // reaches the edge).
  HRESULT AreaOf(const DM::IP<DM::IDMPage>& page, const TAVRRECT* rect, RECT& area);
  // The engine's area of the page, scaled (size given), as a new memory bitmap listed by the
  // engine's collection; read(handle, rect, record, block) cuts it out.
  template <class Read>
  HRESULT AreaToMemory(const TAVRRECT& source, LONG index, Read read, IMemoryBitmap** bitmap);
  // A new memory bitmap from pixels, palette and description, through the engine's collection.
  HRESULT AddBitmap(IImageInfo* info, VARIANT& pixels, VARIANT& palette, IMemoryBitmap** bitmap);
  // The hub page of another page image (Copy, Merge).
  static HRESULT HubPageOf(IImage* image, DM::IP<DM::IDMPage>& page);
  // The common body of Copy and Merge: op(target, source, page) is the hub call.
  template <class Op>
  HRESULT PasteFrom(const CFuncTrace& trace, TAVRRECT* target, IImage* image, TAVRRECT* source, Op op);
  // The common body of the members with a rectangle: op(area) is the hub call; recorded
  // writes the rectangle record (Invert, Fill).
  template <class Op>
  HRESULT AreaOperation(const CFuncTrace& trace, TAVRRECT* rect, bool recorded, Op op);
  // A yes-or-no question to the engine about the page: ask(handle, flag) -> RECERR; *answer
  // is written only on success.
  template <class Ask>
  HRESULT EngineFlag(Ask ask, int& flag, VARIANT_BOOL* answer) {
    HPAGE handle = nullptr;
    HRESULT hr = EnginePage(handle);
    if (SUCCEEDED(hr)) hr = ask(handle, flag);
    if (SUCCEEDED(hr)) *answer = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  // A hub operation whose failure is recorded.
  HRESULT HubResult(const CFuncTrace& trace, HRESULT hr);

  LONG m_SessionID = 0;
  DM::IP<DM::IDMPage> m_Page;
  IUnknown* m_pFTM = nullptr;
};
