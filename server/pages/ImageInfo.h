// Image information: the ImageInfo object that describes a bitmap's geometry,
// and the two conversions every image operation uses at the boundary to the
// engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/ErrorInfoImpl.h"
#include "../core/resource.h"
#include "QuenbaseImages.h"  // IMG_INFO, the engine's image-information record
#include "Tavrelix.h"
#include "atl/atl.h"

class CImageInfo : public ATL::IDispatchImpl<IImageInfo, &IID_IImageInfo, &LIBID_Tavrelix, 9, 0>,
                   public CErrorInfoImpl<&CLSID_ImageInfo, &IID_IImageInfo>,
                   public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                   public ATL::CComCoClass<CImageInfo, &CLSID_ImageInfo> {
 public:
  CImageInfo();
  ~CImageInfo();

  DECLARE_REGISTRY_RESOURCEID(IDR_IMAGEINFO)
  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  BEGIN_COM_MAP(CImageInfo)
  COM_INTERFACE_ENTRY(IImageInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  using CErrorInfoImpl<&CLSID_ImageInfo, &IID_IImageInfo>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // Replaces the whole record (a producer describing an engine image, before it
  // hands the object out).
  void SetInfo(const IMG_INFO& info);

  // A new stand-alone object holding the whole record, answered as IImageInfo (a null out
  // pointer gives E_POINTER).
  static HRESULT Create(const IMG_INFO& info, IImageInfo** out);

  // IImageInfo
  STDMETHOD(get_Width)(LONG* pVal) override;
  STDMETHOD(put_Width)(LONG newVal) override;
  STDMETHOD(get_Height)(LONG* pVal) override;
  STDMETHOD(put_Height)(LONG newVal) override;
  STDMETHOD(get_DPIX)(LONG* pVal) override;
  STDMETHOD(put_DPIX)(LONG newVal) override;
  STDMETHOD(get_DPIY)(LONG* pVal) override;
  STDMETHOD(put_DPIY)(LONG newVal) override;
  STDMETHOD(get_BytesPerLine)(LONG* pVal) override;
  STDMETHOD(get_BitsPerPixel)(LONG* pVal) override;
  STDMETHOD(put_BitsPerPixel)(LONG newVal) override;

  // Bytes of a stored row for a width and depth, rounded up to a multiple of 4;
  // 0 for a depth other than 1, 4, 8 and 24.
  static LONG BytesPerLine(LONG width, WORD bitsPerPixel);

 private:
  IMG_INFO m_info{};
  IUnknown* m_pFTM = nullptr;  // the aggregated free-threaded marshaler
};

// Fills record's Width, Height, DPIX, DPIY, BitsPerPixel and BytesPerLine from
// the object's properties, read in this order; the first failing read is
// returned. The other fields are not touched. A null object gives E_INVALIDARG.
HRESULT GetImgInfo(IImageInfo* info, IMG_INFO* record);

// The engine rectangle {left, top, right, bottom} of an optional area of the
// image that record describes: a missing area, or an extent of 0 or less,
// reaches to the image's right or bottom edge. True when the rectangle is the
// whole image.
bool GetImgRect(RECT& rect, const TAVRRECT* area, const IMG_INFO& record);

// The bytes of the image a record describes (BytesPerLine x Height, in 64
// bits), after checking that a row holds Width x BitsPerPixel bits:
// E_INVALIDARG for negative or empty sizes, or a row shorter than its pixels
// need. Callers that size a buffer from an IImageInfo check the record with it
// first.
HRESULT GetImgInfoSize(const IMG_INFO& record, uint64_t* bytes);
