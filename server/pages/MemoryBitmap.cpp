/*
 * Keeps a private copy of pixel rows with their description and palette, and converts them to an
 * engine image on request. PutBitmap checks and copies everything before it swaps the held state
 * under the object lock; GetBitmap hands out fresh copies under the same lock. Neither side
 * therefore shares an array with a client. Loading an engine image goes through GetBitmap, so it
 * works on such a copy as well.
 */
#include "MemoryBitmap.h"

#include <cstring>

#include "ImageData.h"
#include "ImageInfo.h"
#include "MemoryBitmaps.h"
#include "Quenbase.h"
#include "core/ByteArray.h"
#include "core/Engine.h"
#include "core/FuncTrace.h"
#include "core/ObjectLife.h"

namespace {

constexpr uint64_t kPaletteBytes = 768;

// The pixel bytes a record needs, after the record's row is checked against its pixels.
HRESULT ExpectedBytes(const IMG_INFO& record, uint64_t& bytes) {
  // A depth without a row size holds no pixels: only an empty array describes it.
  if (record.BytesPerLine == 0 && record.Width >= 0 && record.Height >= 0) return bytes = 0, S_OK;
  return GetImgInfoSize(record, &bytes);
}

}  // namespace

CMemoryBitmap::CMemoryBitmap() : m_UniqueID(NextUniqueId()) {}

CMemoryBitmap::~CMemoryBitmap() { ClearBitmap(); }

HRESULT CMemoryBitmap::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

void CMemoryBitmap::FinalRelease() {
  // The collection is reached through the owner and told to drop its entry before this object
  // disappears; otherwise it would keep a pointer to a dead bitmap. The arrays are freed later, by
  // the destructor.
  ATL::CComPtr<IMemoryBitmaps> collection;
  if (SUCCEEDED(m_pOwner->GetUnknown()->QueryInterface(IID_IMemoryBitmaps, reinterpret_cast<void**>(&collection))))
    static_cast<CMemoryBitmaps*>(collection.p)->Forget(this);
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

HRESULT CMemoryBitmap::ClearBitmap() {
  std::memset(&m_Info, 0, sizeof m_Info);
  if (m_pBits) SafeArrayDestroy(m_pBits);
  if (m_pPalette) SafeArrayDestroy(m_pPalette);
  // Clearing the pointers makes a second call harmless, which matters because PutBitmap calls this
  // and the destructor does so again.
  m_pBits = m_pPalette = nullptr;
  return S_OK;
}

STDMETHODIMP CMemoryBitmap::put_Name(BSTR Name) {
  TAV_TRACE("MemoryBitmap.put_Name", "Name=%ws", Name);
  ObjectLock lock(this);
  ATL::CComBSTR copy(Name);
  // A null copy means lack of memory only if a name was given; a null Name is accepted and clears
  // the stored one. The old name is replaced only after the copy exists.
  if (Name && !copy) TAV_RETURN(E_OUTOFMEMORY);
  m_Name.Attach(copy.Detach());
  TAV_RETURN(S_OK);
}

STDMETHODIMP CMemoryBitmap::get_Name(BSTR* Name) {
  TAV_TRACE("MemoryBitmap.get_Name", "Name=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);
  const HRESULT hr = m_Name.CopyTo(Name);
  if (FAILED(hr)) TAV_ERROR(": function CopyTo failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CMemoryBitmap::get_Engine(IEngine** Engine) {
  TAV_TRACE("MemoryBitmap.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CMemoryBitmap::GetBitmap(VARIANT* Bitmap, IImageInfo** ImgInfo, VARIANT* Palette) {
  TAV_TRACE("MemoryBitmap.GetBitmap", "Bitmap=0x%x, ImgInfo=0x%x, Palette=0x%x", Bitmap, ImgInfo, Palette);
  if (!Bitmap) {
    TAV_ERROR(": ImgInfo pvBitmap is invalid!");
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);
  // Gives the client its own copy of a held array. The previous content of the VARIANT is released
  // first, so it must be initialised. With nothing held the client gets an empty byte array, not
  // an empty VARIANT, and the type is set only once the copy succeeded.
  auto copyOut = [](VARIANT* out, SAFEARRAY* held) {
    VariantClear(out);
    if (!held) return ByteArray::Create(*out, 0, nullptr);
    SAFEARRAY* copy = nullptr;
    HRESULT hr = SafeArrayCopy(held, &copy);
    if (SUCCEEDED(hr)) out->vt = VT_ARRAY | VT_UI1, out->parray = copy;
    return hr;
  };
  HRESULT hr = copyOut(Bitmap, m_pBits);
  if (SUCCEEDED(hr) && Palette) hr = copyOut(Palette, m_pPalette);
  // Pixels, palette and description are all read under one lock, so they belong to the same
  // PutBitmap. If this last step fails, the copies already handed out stay in the client's
  // VARIANTs.
  if (SUCCEEDED(hr)) {
    hr = ImageData::NewImageInfo(m_Info, ImgInfo);
    if (FAILED(hr) && ImgInfo) TAV_ERROR(": CreateInstance(CImageInfo) failed! HRESULT = ", hr);
  }
  if (FAILED(hr)) TAV_ERROR(": failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CMemoryBitmap::PutBitmap(IImageInfo* ImgInfo, VARIANT Bitmap, VARIANT Palette) {
  TAV_TRACE("MemoryBitmap.PutBitmap", "ImgInfo=0x%x", ImgInfo);
  if (!ImgInfo) {
    TAV_ERROR(": ImgInfo parameter isn't a valid ImageInfo interface pointer!");
    TAV_RETURN(E_INVALIDARG);
  }
  SAFEARRAY* bits = nullptr;
  uint64_t given = 0;
  if (!ByteArray::Size(Bitmap, bits, given)) {
    TAV_ERROR(": Bitmap parameter doesn't contain a valid SAFEARRAY!");
    TAV_RETURN(E_INVALIDARG);
  }
  IMG_INFO record{};
  HRESULT hr = GetImgInfo(ImgInfo, &record);
  uint64_t expected = 0;
  // The sizes must match exactly: if the record needs 1000 bytes, arrays of 999 and 1001 are both
  // refused.
  if (SUCCEEDED(hr) && (FAILED(ExpectedBytes(record, expected)) || expected != given)) {
    TAV_ERROR(": size of the array (%d) is invalid!", static_cast<ULONG>(given));
    hr = E_INVALIDARG;
  }
  SAFEARRAY* palette = nullptr;
  uint64_t paletteBytes = 0;
  // A palette is examined only for 8 bits per pixel; at other depths it is ignored without an
  // error. An empty array is accepted and means no palette.
  if (SUCCEEDED(hr) && record.BitsPerPixel == 8 && (Palette.vt & VT_ARRAY)) {
    if (!ByteArray::Size(Palette, palette, paletteBytes) || (paletteBytes != 0 && paletteBytes != kPaletteBytes)) {
      TAV_ERROR(": Palette parameter is invalid!");
      hr = E_INVALIDARG;
    }
  }
  SAFEARRAY* bitsCopy = nullptr;
  SAFEARRAY* paletteCopy = nullptr;
  // Both copies are made before the lock is taken and the old content destroyed, so a failure
  // leaves the previous bitmap intact.
  if (SUCCEEDED(hr)) hr = SafeArrayCopy(bits, &bitsCopy);
  if (SUCCEEDED(hr) && paletteBytes == kPaletteBytes) hr = SafeArrayCopy(palette, &paletteCopy);
  if (FAILED(hr)) {
    // Only the pixel copy can need freeing here, because copying the palette is the last step that
    // can fail.
    if (bitsCopy) SafeArrayDestroy(bitsCopy);
    TAV_ERROR(" failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  ObjectLock lock(this);
  ClearBitmap();
  m_pBits = bitsCopy;
  m_pPalette = paletteCopy;
  m_Info = record;
  // The flag follows what was really stored, whatever the client's record claimed.
  m_Info.IsPalette = paletteCopy ? 1 : 0;
  TAV_RETURN(S_OK);
}

STDMETHODIMP CMemoryBitmap::get_Paletted(VARIANT_BOOL* Paletted) {
  TAV_TRACE("MemoryBitmap.get_Paletted", "Paletted=0x%x", Paletted);
  if (!Paletted) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);  // PutBitmap replaces the palette
  *Paletted = m_pPalette ? VARIANT_TRUE : VARIANT_FALSE;
  TAV_RETURN(S_OK);
}

STDMETHODIMP CMemoryBitmap::get_UniqueID(LONG* ID) {
  TAV_TRACE("MemoryBitmap.get_UniqueID", "ID=0x%x", ID);
  if (!ID) TAV_RETURN(E_POINTER);
  *ID = m_UniqueID;
  TAV_RETURN(S_OK);
}

HRESULT CMemoryBitmap::SetImgPaletteFromVariant(const VARIANT& palette, HIMG image) {
  // An omitted optional argument arrives as VT_ERROR, so it counts as no palette just like
  // VT_EMPTY.
  if (palette.vt == VT_EMPTY || palette.vt == VT_ERROR) return S_OK;
  SAFEARRAY* array = nullptr;
  uint64_t bytes = 0;
  if (!ByteArray::Size(palette, array, bytes)) return E_INVALIDARG;
  // GetBitmap returns an empty array for a bitmap without a palette, and this test lets such an
  // image load without one.
  if (bytes == 0) return S_OK;
  if (bytes != kPaletteBytes) return E_INVALIDARG;
  return kRecSetImgPalette(image, static_cast<const BYTE*>(array->pvData));
}

HRESULT CMemoryBitmap::LoadImgFromMemoryBitmap(LONG sid, IMemoryBitmap* bitmap, HIMG* image) {
  if (!image) return E_POINTER;
  *image = nullptr;
  if (!bitmap) return E_INVALIDARG;
  ATL::CComVariant pixels, palette;
  ATL::CComPtr<IImageInfo> info;
  HRESULT hr = bitmap->GetBitmap(&pixels, &info, &palette);
  IMG_INFO record{};
  if (SUCCEEDED(hr)) hr = GetImgInfo(info, &record);
  SAFEARRAY* bits = nullptr;
  uint64_t given = 0, expected = 0;
  // The size is checked again because the engine call below gets the pixel pointer without a
  // length and can rely only on the record.
  if (SUCCEEDED(hr) && (!ByteArray::Size(pixels, bits, given) || FAILED(GetImgInfoSize(record, &expected)) ||
                        given != expected))
    hr = E_INVALIDARG;
  if (SUCCEEDED(hr)) hr = ImageData::SetMemoryFormat(sid);
  HIMG made = nullptr;
  if (SUCCEEDED(hr)) hr = kRecLoadImgM(sid, static_cast<const BYTE*>(bits->pvData), &record, &made);
  if (SUCCEEDED(hr)) hr = SetImgPaletteFromVariant(palette, made);
  if (FAILED(hr)) {
    // If setting the palette fails, the image already exists and is freed here, so the caller
    // never receives a half-finished one.
    if (made) kRecFreeImg(made);
    return hr;
  }
  *image = made;
  return S_OK;
}
