// A bitmap in memory: a copy of client (or engine) pixel rows, their description and an
// optional palette, behind IMemoryBitmap. A child of the engine: interfaces it does not
// answer go to the engine. The engine's MemoryBitmaps collection lists it while it lives.
#pragma once

#include "QuenbaseImages.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"

class CEngine;

class CMemoryBitmap : public ATL::IDispatchImpl<IMemoryBitmap, &IID_IMemoryBitmap, &LIBID_Tavrelix, 9, 0>,
                      public CErrorInfoImpl<&CLSID_MemoryBitmap, &IID_IMemoryBitmap>,
                      public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  CMemoryBitmap();
  ~CMemoryBitmap();

  BEGIN_COM_MAP(CMemoryBitmap)
  COM_INTERFACE_ENTRY(IMemoryBitmap)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  // Takes the bitmap out of the engine's collection before it goes.
  void FinalRelease();

  IMemoryBitmap* Face() { return static_cast<IMemoryBitmap*>(this); }
  // Zeroes the record and destroys both arrays.
  HRESULT ClearBitmap();

  // IMemoryBitmap
  STDMETHOD(put_Name)(BSTR Name) override;
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(GetBitmap)(VARIANT* Bitmap, IImageInfo** ImgInfo, VARIANT* Palette) override;
  STDMETHOD(PutBitmap)(IImageInfo* ImgInfo, VARIANT Bitmap, VARIANT Palette) override;
  STDMETHOD(get_Paletted)(VARIANT_BOOL* Paletted) override;
  STDMETHOD(get_UniqueID)(LONG* ID) override;

  // An engine image made in session sid from a memory bitmap (freed by the caller with
  // kRecFreeImg); *image stays 0 on failure.
  static HRESULT LoadImgFromMemoryBitmap(LONG sid, IMemoryBitmap* bitmap, HIMG* image);
  // Gives an engine image the palette of a client VARIANT: nothing for a missing or empty
  // one, E_INVALIDARG for anything but a byte array of 0 or 768 bytes.
  static HRESULT SetImgPaletteFromVariant(const VARIANT& palette, HIMG image);

 private:
  ATL::CComBSTR m_Name;
  IMG_INFO m_Info{};
  SAFEARRAY* m_pBits = nullptr;
  SAFEARRAY* m_pPalette = nullptr;
  const LONG m_UniqueID;
  IUnknown* m_pFTM = nullptr;
};
