// The engine's MemoryBitmaps collection: creates memory bitmaps and lists those alive, in
// creation order. The list holds no references: a bitmap takes itself out when its last
// reference goes, and a listed bitmap is handed out only after a reference was taken while
// its count was still above zero.
#pragma once

#include <vector>

#include "MemoryBitmap.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"

class CEngine;

class CMemoryBitmaps : public ATL::IDispatchImpl<IMemoryBitmaps, &IID_IMemoryBitmaps, &LIBID_Tavrelix, 9, 0>,
                       public CErrorInfoImpl<&CLSID_MemoryBitmaps, &IID_IMemoryBitmaps>,
                       public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  CMemoryBitmaps();
  ~CMemoryBitmaps();

  DECLARE_GET_CONTROLLING_UNKNOWN()

  BEGIN_COM_MAP(CMemoryBitmaps)
  COM_INTERFACE_ENTRY(IMemoryBitmaps)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // A bitmap's entry taken out as it goes (nothing when it is not listed).
  void Forget(const CMemoryBitmap* bitmap);

  // IMemoryBitmaps
  STDMETHOD(get__NewEnum)(IUnknown** Enum) override;
  STDMETHOD(get_Item)(LONG Index, IMemoryBitmap** MemoryBitmap) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(Add)(IImageInfo* ImgInfo, VARIANT Bitmap, VARIANT Palette, IMemoryBitmap** MemoryBitmap) override;
  STDMETHOD(Remove)(VARIANT Item) override;
  STDMETHOD(RemoveAll)() override;

 private:
  // Takes entries out; under the lock. by: true for the entries to remove.
  template <class Match>
  size_t Unlink(Match by);

  std::vector<CMemoryBitmap*> m_Bitmaps;  // not counted; in creation order
  IUnknown* m_pFTM = nullptr;
};
