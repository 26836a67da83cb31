/*
 * Implements the lifetime, opening, page cache and file properties of one image file object. A
 * property that needs the file goes through OpenImage, asks the engine directly or through
 * LoadPage, and ends with CloseImage(false); InFile wraps these steps where no further cleanup is
 * needed. SetPalette also writes the page back in m_Format, which OpenImage and LoadPage fill from
 * the file. The cached image carries the file version it was taken at, so it can outlive a forced
 * close and is checked again before reuse. PageCount needs an open file, and CachedRect needs a
 * loaded page.
 */
#include "ImageFile.h"

#include <sys/stat.h>

#include <cstring>

#include "ImageFiles.h"
#include "ImageInfo.h"
#include "core/FuncTrace.h"
#include "core/ObjectLife.h"

using namespace quenbase;

namespace {

// 256 entries of three bytes each (256 x 3 = 768), the one nonzero array length that SetPalette
// accepts.
constexpr ULONG kPaletteBytes = 768;

// A copy of text with its exact length (null stays null).
HRESULT CopyText(BSTR text, BSTR* copy) {
  *copy = nullptr;
  // A null text is a success, so callers can tell an unset name from a failed allocation.
  if (!text) return S_OK;
  *copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
  return *copy ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime.

CImageFile::CImageFile() : m_UniqueID(NextUniqueId()) {
  TAV_TRACE("CImageFile.CImageFile", "");
  TAV_INFO(" Return ");
}

CImageFile::~CImageFile() {
  TAV_TRACE("CImageFile.~CImageFile", "");
  SysFreeString(m_FileName);
  SysFreeString(m_Name);
  TAV_INFO(" Return ");
}

// The marshaler is aggregated on the controlling unknown and serves the IMarshal entry of the COM
// map. The session number is read once here and used for the later engine calls, so a failure to
// get it fails the creation.
HRESULT CImageFile::FinalConstruct() {
  TAV_TRACE("CImageFile.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  if (SUCCEEDED(hr)) hr = m_pOwner->get_SessionID(&m_SessionID);
  TAV_EXIT(hr);
}

// The object leaves its owner while its handles are still valid. The forced close keeps the cached
// image, so CachePage has to free it separately.
void CImageFile::FinalRelease() {
  TAV_TRACE("CImageFile.FinalRelease", "");
  m_pOwner->Unlink(this);
  CloseImage(true);
  CachePage(nullptr, -1);
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ");
}

// The old name is freed before the copy, so running out of memory leaves no name at all, and
// opening a closed file then answers E_INVALIDARG.
HRESULT CImageFile::SetFileName(BSTR FileName) {
  ObjectLock lock(this);
  SysFreeString(m_FileName);
  return CopyText(FileName, &m_FileName);
}

bool CImageFile::TryAddRef() { return ::TryAddRef(*this); }

// VarBstrCmp answers a VARCMP value in an HRESULT (less 0, equal 1, greater 2), so SUCCEEDED would
// not mean equal. It also treats a null string as equal to an empty one; the m_Name test keeps an
// unnamed file from matching an empty name.
bool CImageFile::HasName(BSTR name) {
  ObjectLock lock(this);
  return m_Name && VarBstrCmp(m_Name, name, LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

// ---------------------------------------------------------------------------
// Opening, closing and the page cache.

HRESULT CImageFile::OpenImage(int mode) {
  TAV_TRACE("CImageFile.OpenImage", "mode=%i", mode);
  ObjectLock lock(this);
  // An open file serves any read, and one open for writing serves both modes. Only a file open for
  // reading that is now needed for writing goes on to be closed and reopened.
  if (m_File && (mode == kRead || m_OpenMode == kWrite)) TAV_EXIT(S_OK);
  CloseImage(true);
  HRESULT hr = S_OK;
  // A write also starts with a read open while the format is still unknown (FF_SIZE), to learn it
  // from page 0. Once m_Format is known, a write skips this step.
  if (mode == kRead || m_Format == quenbase::FF_SIZE) {
    hr = m_FileName ? kRecOpenImgFileW(m_FileName, &m_File, kRead, quenbase::FF_SIZE) : E_INVALIDARG;
    if (SUCCEEDED(hr)) hr = kRecGetImgFilePageInfo(m_SessionID, m_File, 0, nullptr, &m_Format);
  }
  // A file that cannot be read is opened for writing (and so created) only when it does
  // not exist; one that exists answers its read failure.
  struct stat status {};
  // For example, a write to a missing file fails the read open, stat fails too, and the write
  // below goes ahead and replaces hr. If the file exists, stat answers 0 and the read failure is
  // returned.
  const bool unreadable = FAILED(hr) && m_FileName && ::stat(tav::ToUtf8(m_FileName).c_str(), &status) == 0;
  if (mode == kWrite && !unreadable) {
    // The read handle served only to learn the format and has to go before m_File is overwritten.
    // A file whose format is still unknown is written as FF_TIFLZW.
    if (m_File) CloseImage(true);
    if (m_Format == quenbase::FF_SIZE) m_Format = quenbase::FF_TIFLZW;
    hr = m_FileName ? kRecOpenImgFileW(m_FileName, &m_File, kWrite, m_Format) : E_INVALIDARG;
  }
  if (FAILED(hr)) {
    CloseImage(true);
    TAV_ERROR(" failed. HRESULT =", hr);
  } else {
    m_OpenMode = mode;
  }
  TAV_EXIT(hr);
}

// With no open file nothing happens, not even to the cache. A normal close frees the cached image
// before the file handle, and with AlwaysOpen it leaves both in place.
void CImageFile::CloseImage(bool forced) {
  ObjectLock lock(this);
  if (!m_File) return;
  if (!forced) {
    if (m_AlwaysOpen == VARIANT_TRUE) return;
    CachePage(nullptr, -1);
  }
  kRecCloseImgFile(m_File);
  m_File = nullptr;
  m_OpenMode = kRead;
}

HRESULT CImageFile::LoadPage(int page) {
  TAV_TRACE("CImageFile.LoadPage", "page=%i", page);
  ObjectLock lock(this);
  // Another handle of the file may have changed the page since it was cached.
  if (m_CachedPage == page && page != -1 && m_CachedVersion == FileVersion()) TAV_EXIT(S_OK);
  // The old page is dropped before the load, so a failure cannot leave an image cached under the
  // wrong page number.
  CachePage(nullptr, -1);
  // On a cache miss this also sets m_Format to the format of this page, which the later write-back
  // uses.
  HRESULT hr = kRecGetImgFilePageInfo(m_SessionID, m_File, page, nullptr, &m_Format);
  HIMG image = nullptr;
  if (SUCCEEDED(hr)) hr = kRecLoadImg(m_SessionID, m_File, &image, page);
  if (SUCCEEDED(hr)) CachePage(image, page);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_EXIT(hr);
}

// Frees the image held so far, so the image already cached must not be passed in again; KeepCache
// exists for that case. CachePage(nullptr, -1) empties the cache.
void CImageFile::CachePage(HIMG image, int page) {
  ObjectLock lock(this);
  if (m_CachedImage) kRecFreeImg(m_CachedImage);
  m_CachedImage = image;
  m_CachedPage = page;
  m_CachedVersion = image ? FileVersion() : 0;
}

// Only the version is renewed, since the image in memory is what was just written. If the write
// moved the file's version, LoadPage would otherwise read the page again.
void CImageFile::KeepCache() {
  ObjectLock lock(this);
  m_CachedVersion = FileVersion();
}

unsigned CImageFile::FileVersion() {
  unsigned version = 0;
  if (m_File) kRecGetImgFileVersion(m_File, &version);
  return version;
}

HRESULT CImageFile::PageCount(int* count) {
  *count = 0;
  return m_File ? kRecGetImgFilePageCount(m_File, count) : E_UNEXPECTED;
}

// OpenImage, and LoadPage when work calls it, take the lock again, so it has to be re-entrant. The
// close runs after a failure as well and does not change the result; the caller's trace is passed
// in so that the error is recorded under the caller's method.
HRESULT CImageFile::InFile(const CFuncTrace& trace, int mode, const std::function<HRESULT()>& work) {
  ObjectLock lock(this);
  HRESULT hr = OpenImage(mode);
  if (SUCCEEDED(hr)) hr = work();
  CloseImage(false);
  if (FAILED(hr)) trace.Error(__LINE__, " failed. HRESULT =", hr);
  return hr;
}

HRESULT CImageFile::CachedRect(const TAVRRECT* area, RECT& rect, bool* whole) {
  IMG_INFO info{};
  const HRESULT hr = kRecGetImgInfo(m_SessionID, m_CachedImage, quenbase::II_CURRENT, &info);
  if (FAILED(hr)) return hr;
  const bool all = GetImgRect(rect, area, info);
  if (whole) *whole = all;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Properties.

STDMETHODIMP CImageFile::get_FileName(BSTR* FileName) {
  TAV_TRACE("CImageFile.get_FileName", "FileName=0x%x", FileName);
  if (!FileName) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);
  TAV_RETURN(CopyText(m_FileName, FileName));
}

// The copy is made before the old name is freed, so a failed allocation keeps the old name. A null
// Name clears it.
STDMETHODIMP CImageFile::put_Name(BSTR Name) {
  TAV_TRACE("CImageFile.put_Name", "Name=%ws", Name);
  ObjectLock lock(this);
  BSTR copy = nullptr;
  const HRESULT hr = CopyText(Name, &copy);
  if (SUCCEEDED(hr)) {
    SysFreeString(m_Name);
    m_Name = copy;
  }
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFile::get_Name(BSTR* Name) {
  TAV_TRACE("CImageFile.get_Name", "Name=0x%x", Name);
  if (!Name) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);
  TAV_RETURN(CopyText(m_Name, Name));
}

STDMETHODIMP CImageFile::get_AlwaysOpen(VARIANT_BOOL* AlwaysOpen) {
  TAV_TRACE("CImageFile.get_AlwaysOpen", "AlwaysOpen=0x%x", AlwaysOpen);
  if (!AlwaysOpen) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);
  *AlwaysOpen = m_AlwaysOpen;
  TAV_RETURN(S_OK);
}

STDMETHODIMP CImageFile::put_AlwaysOpen(VARIANT_BOOL AlwaysOpen) {
  TAV_TRACE("CImageFile.put_AlwaysOpen", "AlwaysOpen=%i", AlwaysOpen);
  ObjectLock lock(this);
  // The flag is stored before the file is opened, so it stays set even if the open fails. Only
  // VARIANT_TRUE (-1) switches it on; a value of 1 takes the closing path.
  m_AlwaysOpen = AlwaysOpen;
  if (AlwaysOpen == VARIANT_TRUE) TAV_RETURN(OpenImage(m_OpenMode));
  // Changing the flag alone would leave the file open until the next operation ended.
  CloseImage(true);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CImageFile::get_PageCount(LONG* Count) {
  TAV_TRACE("CImageFile.get_PageCount", "Count=0x%x", Count);
  if (!Count) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  TAV_RETURN(InFile(_tavTrace, kRead, [&] {
    int count = 0;
    const HRESULT hr = PageCount(&count);
    if (SUCCEEDED(hr)) *Count = count;
    return hr;
  }));
}

STDMETHODIMP CImageFile::get_Format(LONG Page, LONG* Format) {
  TAV_TRACE("CImageFile.get_Format", "Page=%i, Format=0x%x", Page, Format);
  if (!Format) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  TAV_RETURN(InFile(_tavTrace, kRead, [&] {
    int format = quenbase::FF_SIZE;
    const HRESULT hr = kRecGetImgFilePageInfo(m_SessionID, m_File, Page, nullptr, &format);
    if (SUCCEEDED(hr)) *Format = format;
    return hr;
  }));
}

STDMETHODIMP CImageFile::get_Info(LONG Page, IImageInfo** Info) {
  TAV_TRACE("CImageFile.get_Info", "Page=%i, Info=0x%x", Page, Info);
  IMG_INFO info{};
  HRESULT hr =
      InFile(_tavTrace, kRead, [&] { return kRecGetImgFilePageInfo(m_SessionID, m_File, Page, &info, nullptr); });
  // The object is made from the copied record after the file has been closed again.
  if (SUCCEEDED(hr)) hr = CImageInfo::Create(info, Info);
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFile::get_Paletted(LONG Page, VARIANT_BOOL* Paletted) {
  TAV_TRACE("CImageFile.get_Paletted", "Page=%i, Paletted=0x%x", Page, Paletted);
  if (!Paletted) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  TAV_RETURN(InFile(_tavTrace, kRead, [&] {
    IMG_INFO info{};
    const HRESULT hr = kRecGetImgFilePageInfo(m_SessionID, m_File, Page, &info, nullptr);
    if (SUCCEEDED(hr)) *Paletted = info.IsPalette ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }));
}

// Does the steps of InFile by hand because the array has to be handed over or destroyed once the
// outcome is known.
STDMETHODIMP CImageFile::GetPalette(LONG Page, VARIANT* Palette) {
  TAV_TRACE("CImageFile.get_Palette", "Page=%i, Palette=0x%x", Page, Palette);
  if (!Palette) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  ObjectLock lock(this);
  HRESULT hr = OpenImage(kRead);
  if (SUCCEEDED(hr)) hr = LoadPage(Page);
  int paletted = 0;
  if (SUCCEEDED(hr)) hr = kRecIsImgPalette(m_SessionID, m_CachedImage, quenbase::II_CURRENT, &paletted);
  SAFEARRAY* array = nullptr;
  if (SUCCEEDED(hr)) {
    // 768 bytes for a paletted page, none otherwise.
    array = SafeArrayCreateVector(VT_UI1, 0, paletted ? kPaletteBytes : 0);
    if (!array) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr) && paletted) {
    void* data = nullptr;
    hr = SafeArrayAccessData(array, &data);
    if (SUCCEEDED(hr)) {
      hr = kRecGetImgPalette(m_SessionID, m_CachedImage, quenbase::II_CURRENT, static_cast<BYTE*>(data));
      // The array must be unlocked after a failed read too, because SafeArrayDestroy refuses a
      // locked array.
      SafeArrayUnaccessData(array);
    }
  }
  CloseImage(false);
  if (SUCCEEDED(hr)) {
    // The caller's variant is touched only on success. It is cleared first, so it has to be
    // initialised on entry, and it then owns the array.
    VariantClear(Palette);
    Palette->vt = VT_ARRAY | VT_UI1;
    Palette->parray = array;
  } else if (array) {
    SafeArrayDestroy(array);
  }
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFile::SetPalette(LONG Page, VARIANT Palette) {
  TAV_TRACE("CImageFile.put_Palette", "Page=%i, Palette=%i", Page, Palette.vt);
  ObjectLock lock(this);
  // A missing palette or an empty array leaves the palette; one of 768 bytes sets it.
  const VARIANT* value = Palette.vt == (VT_BYREF | VT_VARIANT) && Palette.pvarVal ? Palette.pvarVal : &Palette;
  SAFEARRAY* array = nullptr;
  HRESULT hr = S_OK;
  // Arrays are accepted directly or by reference. VT_ERROR is how an omitted optional argument
  // arrives, so it counts as no palette.
  if (value->vt == (VT_ARRAY | VT_UI1)) array = value->parray;
  else if (value->vt == (VT_BYREF | VT_ARRAY | VT_UI1) && value->pparray) array = *value->pparray;
  else if (value->vt != VT_EMPTY && value->vt != VT_ERROR) hr = E_INVALIDARG;
  ULONG count = 0;
  if (array) {
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1) hr = E_INVALIDARG;
    else count = array->rgsabound[0].cElements;
    // A count of 256 is refused, for example; only 0 and 768 pass.
    if (count != 0 && count != kPaletteBytes) hr = E_INVALIDARG;
  } else if (value->vt & VT_ARRAY) {
    // The type says array but the pointer is null, which is not the same as leaving the palette
    // out.
    hr = E_INVALIDARG;
  }
  if (SUCCEEDED(hr)) hr = OpenImage(kWrite);
  if (SUCCEEDED(hr)) hr = LoadPage(Page);
  if (SUCCEEDED(hr) && count == kPaletteBytes) {
    void* data = nullptr;
    hr = SafeArrayAccessData(array, &data);
    if (SUCCEEDED(hr)) {
      hr = kRecSetImgPalette(m_CachedImage, static_cast<const BYTE*>(data));
      SafeArrayUnaccessData(array);
    }
  }
  // This also runs when no palette was given, so the page is then written back with the palette it
  // had.
  if (SUCCEEDED(hr)) hr = kRecUpdateImgFilePage(m_SessionID, m_CachedImage, quenbase::II_CURRENT, m_File, Page, m_Format);
  // A page that was changed but not written is not kept.
  if (FAILED(hr)) CachePage(nullptr, -1);
  else KeepCache();
  CloseImage(false);
  if (FAILED(hr)) TAV_ERROR(" failed. HRESULT =", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFile::get_Engine(IEngine** Engine) {
  TAV_TRACE("CImageFile.get_Engine", "Engine=0x%x", Engine);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

// The number is fixed at construction and const, so reading it needs no lock.
STDMETHODIMP CImageFile::get_UniqueID(LONG* ID) {
  TAV_TRACE("CImageFile.get_UniqueID", "ID=0x%x", ID);
  if (!ID) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  *ID = m_UniqueID;
  TAV_RETURN(S_OK);
}
