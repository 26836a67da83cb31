/*
 * Makes memory bitmaps for the engine and hands them out, enumerates and removes them through one
 * vector of uncounted pointers. Add lists a bitmap once its image has loaded; Remove, RemoveAll
 * and Forget drop the entry and release nothing. An entry may be losing its last reference on
 * another thread, so get_Item and get__NewEnum give it out only when TryAddRef succeeds. The
 * methods here touch m_Bitmaps only under ObjectLock.
 */
#include "MemoryBitmaps.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/Enum.h"
#include "core/FuncTrace.h"
#include "core/ObjectLife.h"
#include "core/TearOffObject.h"

CMemoryBitmaps::CMemoryBitmaps() { TAV_RECORD(morlisk::kInformation, "CMemoryBitmaps.CMemoryBitmaps"); }

CMemoryBitmaps::~CMemoryBitmaps() { TAV_RECORD(morlisk::kInformation, "CMemoryBitmaps.~CMemoryBitmaps"); }

// The marshaler is aggregated and lets other apartments of the process call this object directly,
// on their own threads, which is why the methods lock. m_pFTM is a raw owning pointer, released by
// hand in FinalRelease.
HRESULT CMemoryBitmaps::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

void CMemoryBitmaps::FinalRelease() {
  {
    ObjectLock lock(this);
    m_Bitmaps.clear();
  }
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

template <class Match>
size_t CMemoryBitmaps::Unlink(Match by) {
  const size_t before = m_Bitmaps.size();
  // The entries kept stay in their order. With three listed and one matching, the result is 3 - 2
  // = 1; a result of 0 tells Remove that nothing matched.
  m_Bitmaps.erase(std::remove_if(m_Bitmaps.begin(), m_Bitmaps.end(), by), m_Bitmaps.end());
  return before - m_Bitmaps.size();
}

void CMemoryBitmaps::Forget(const CMemoryBitmap* bitmap) {
  ObjectLock lock(this);
  // Compares addresses only and calls nothing on the bitmap, which is already on its way out.
  Unlink([bitmap](const CMemoryBitmap* listed) { return listed == bitmap; });
}

STDMETHODIMP CMemoryBitmaps::get__NewEnum(IUnknown** Enum) {
  TAV_TRACE("MemoryBitmaps.get__NewEnum", "LPUNKNOWN=0x%x", Enum);
  // The caller's pointer must be null on entry; one that already holds something is refused, not
  // overwritten.
  if (!Enum || *Enum) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = CEnum::NewEnum(Enum, [&](CEnum::Items& items) {
    ObjectLock lock(this);
    items.reserve(m_Bitmaps.size());
    for (CMemoryBitmap* bitmap : m_Bitmaps) {
      if (!TryAddRef(*bitmap)) continue;  // going: it takes itself out
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = bitmap->Face();  // the reference just taken passes to the item
      items.emplace_back().Attach(&item);
    }
    return S_OK;
  });
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(IID_IEnumVARIANT) has been failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CMemoryBitmaps::get_Item(LONG Index, IMemoryBitmap** MemoryBitmap) {
  TAV_TRACE("MemoryBitmaps.get_Item", "Index=%l, LPIMEMORYBITMAP=0x%x", Index, MemoryBitmap);
  if (!MemoryBitmap) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *MemoryBitmap = nullptr;
  ObjectLock lock(this);
  // The bounds are tested before the element is read, and TryAddRef comes last because the
  // reference it takes is the one the caller receives. Indexes start at 0: with three bitmaps, 2
  // is the last valid one.
  if (Index < 0 || static_cast<size_t>(Index) >= m_Bitmaps.size() || !TryAddRef(*m_Bitmaps[Index])) {
    TAV_ERROR(": Index parameter is invalid!");
    TAV_RETURN(DISP_E_BADINDEX);
  }
  *MemoryBitmap = m_Bitmaps[Index]->Face();
  TAV_RETURN(S_OK);
}

STDMETHODIMP CMemoryBitmaps::get_Count(LONG* Count) {
  TAV_TRACE("MemoryBitmaps.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // A bitmap that is going but has not yet called Forget is still counted, so get_Item may fail
  // for an index below Count.
  ObjectLock lock(this);
  *Count = static_cast<LONG>(m_Bitmaps.size());
  TAV_RETURN(S_OK);
}

STDMETHODIMP CMemoryBitmaps::get_Engine(IEngine** Engine) {
  TAV_TRACE("MemoryBitmaps.get_Engine", "LPIENGINE=0x%x", Engine);
  ObjectLock lock(this);
  TAV_RETURN(QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CMemoryBitmaps::Add(IImageInfo* ImgInfo, VARIANT Bitmap, VARIANT Palette, IMemoryBitmap** MemoryBitmap) {
  TAV_TRACE("MemoryBitmaps.Add", "ImgInfo=0x%x, LPIMEMORYBITMAP=0x%x", ImgInfo, MemoryBitmap);
  ATL::CComPtr<IEngine> engine;
  HRESULT hr = QueryInterface(IID_IEngine, reinterpret_cast<void**>(&engine));
  ATL::CComPtr<IMemoryBitmap> made;
  if (SUCCEEDED(hr))
    hr = CTearOffObject<CMemoryBitmap>::CreateInstance(m_pOwner, IID_IMemoryBitmap, reinterpret_cast<void**>(&made));
  if (SUCCEEDED(hr)) hr = made->PutBitmap(ImgInfo, Bitmap, Palette);
  // Without an out pointer nobody would hold the bitmap, as the list does not count it. A failed
  // load is reported ahead of this error.
  if (SUCCEEDED(hr) && !MemoryBitmap) hr = E_POINTER;
  if (FAILED(hr)) {
    TAV_ERROR(": failed! HRESULT=", hr);
    TAV_RETURN(hr);  // the new bitmap, never listed, goes with made
  }
  {
    // The lock covers just the insertion, so loading an image does not hold up other users of the
    // list.
    ObjectLock lock(this);
    m_Bitmaps.push_back(static_cast<CMemoryBitmap*>(made.p));
  }
  *MemoryBitmap = made.Detach();
  TAV_RETURN(S_OK);
}

STDMETHODIMP CMemoryBitmaps::Remove(VARIANT Item) {
  TAV_TRACE("MemoryBitmaps.Remove", "");
  ObjectLock lock(this);
  HRESULT hr = S_OK;
  // Values passed directly and by reference share a branch: VT_BYREF | VT_BSTR, 0x4008, becomes 8,
  // VT_BSTR.
  const VARTYPE vt = Item.vt & ~VT_BYREF;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* object = Item.vt & VT_BYREF ? (Item.ppunkVal ? *Item.ppunkVal : nullptr) : Item.punkVal;
    ATL::CComPtr<IMemoryBitmap> bitmap;
    hr = object ? object->QueryInterface(IID_IMemoryBitmap, reinterpret_cast<void**>(&bitmap)) : E_INVALIDARG;
    // By identity: the listed bitmap that is this object.
    if (SUCCEEDED(hr) &&
        !Unlink([&](CMemoryBitmap* listed) { return listed->Face() == bitmap.p; }))
      hr = DISP_E_BADINDEX;
  } else if (vt == VT_BSTR) {
    BSTR name = Item.vt & VT_BYREF ? (Item.pbstrVal ? *Item.pbstrVal : nullptr) : Item.bstrVal;
    // Removes every bitmap whose name compares equal, not just the first; flags of 0 make the
    // comparison case-sensitive.
    if (!name || !Unlink([&](CMemoryBitmap* listed) {
          ATL::CComBSTR listedName;
          listed->get_Name(&listedName);
          return VarBstrCmp(listedName, name, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
        }))
      hr = DISP_E_BADINDEX;
  } else {
    VARIANT index;
    VariantInit(&index);
    // Any other type is taken as a position if it converts to a LONG: a double of 2.0 removes the
    // third bitmap.
    hr = VariantChangeType(&index, &Item, 0, VT_I4);
    if (SUCCEEDED(hr)) {
      if (index.lVal < 0 || static_cast<size_t>(index.lVal) >= m_Bitmaps.size())
        hr = DISP_E_BADINDEX;
      else
        m_Bitmaps.erase(m_Bitmaps.begin() + index.lVal);
    }
  }
  if (FAILED(hr)) TAV_ERROR(": failed! HRESULT=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CMemoryBitmaps::RemoveAll() {
  TAV_TRACE("MemoryBitmaps.RemoveAll", "");
  ObjectLock lock(this);
  // Bitmaps that callers still hold stay alive; their later Forget finds no entry and does
  // nothing.
  m_Bitmaps.clear();
  TAV_RETURN(S_OK);
}
