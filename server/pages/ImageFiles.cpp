/*
 * Keeps a list of image files, the engine settings for working with them, and the ways to make new
 * files from a bitmap or a page. FinalConstruct derives a settings collection from the engine's
 * session; its number, m_SessionID, is what the size, time-out and bitmap methods work on until
 * FinalRelease deletes it. New entries enter the list through AddImageFile, also after a file has
 * just been written. The list holds plain pointers without references, so an entry is handed out
 * only after TryAddRef has won a reference, and the list is read and changed under ObjectLock.
 */
#include "ImageFiles.h"

#include "ImageFile.h"
#include "MemoryBitmap.h"
#include "core/Engine.h"
#include "core/Enum.h"
#include "core/FuncTrace.h"
#include "core/TearOffObject.h"

using namespace quenbase;

// ---------------------------------------------------------------------------
// Lifetime.

CImageFiles::CImageFiles() {
  TAV_TRACE("CImageFiles.CImageFiles", "");
  TAV_INFO(" Return ");
}

CImageFiles::~CImageFiles() {
  TAV_TRACE("CImageFiles.~CImageFiles", "");
  TAV_INFO(" Return ");
}

// The own settings collection, made from the engine's, with the image-loading defaults of
// image-file work.
HRESULT CImageFiles::FinalConstruct() {
  TAV_TRACE("CImageFiles.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  _IPrivateEngine* engine = nullptr;
  LONG engineSession = 0;
  LONG timeOut = 0;
  if (SUCCEEDED(hr))
    hr = m_pOwner->GetUnknown()->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  if (SUCCEEDED(hr)) hr = engine->get_SessionID(&engineSession);
  if (SUCCEEDED(hr)) {
    // The new collection starts from the engine's session, and the calls below change only the new
    // one. A number of zero or less means that none was made, and FinalRelease applies the same
    // test before deleting.
    m_SessionID = kRecCreateSettingsCollection(engineSession);
    if (m_SessionID <= 0) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) hr = m_pOwner->get_TimeOut(&timeOut);
  // Released on success and failure alike; only the session number read from it is needed further
  // on.
  if (engine) engine->Release();
  const int s = m_SessionID;
  if (SUCCEEDED(hr)) hr = kRecSetImgConvMode(s, 2);  // CNV_NO
  if (SUCCEEDED(hr)) hr = kRecSetImgRotation(s, quenbase::ROT_NO);
  if (SUCCEEDED(hr)) hr = kRecSetImgResolEnhancement(s, 0);  // RE_NO
  if (SUCCEEDED(hr)) hr = kRecSetImgInvert(s, 0);            // INV_NO
  if (SUCCEEDED(hr)) hr = kRecSetImgDeskew(s, 1);            // DSK_NO
  if (SUCCEEDED(hr)) hr = kRecSetImgFormat(s, quenbase::BOTTOM_UP, quenbase::PAD_DWORDBOUNDARY, quenbase::COLOR_BGR);
  if (SUCCEEDED(hr)) hr = kRecSetTimeOut(s, timeOut);
  if (SUCCEEDED(hr)) hr = kRecSetImgDownsample(s, 0);
  // The collection's conversion, rotation and deskew apply to the pages it loads.
  HSETTING loadOptions = 0;
  // The handle is looked up by name under 0, but the value is written for s, so the option is
  // switched on for this collection's session.
  if (SUCCEEDED(hr)) hr = kRecSettingGetHandle(0, "Kernel.Imf.LoadOptions", &loadOptions, nullptr);
  if (SUCCEEDED(hr)) hr = kRecSettingSetInt(s, loadOptions, 1);
  if (FAILED(hr)) TAV_ERROR(" failed! RECERR=", hr);
  TAV_EXIT(hr);
}

void CImageFiles::FinalRelease() {
  TAV_TRACE("CImageFiles.FinalRelease", "");
  // Only a positive number stands for a collection that was really created. The -1 set afterwards
  // keeps a second pass from deleting it again.
  if (m_SessionID > 0) kRecDeleteSettingsCollection(m_SessionID);
  m_SessionID = -1;
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ");
}

// ---------------------------------------------------------------------------
// The list.

std::vector<CImageFile*> CImageFiles::LiveFiles() {
  std::vector<CImageFile*> live;
  ObjectLock lock(this);
  live.reserve(m_Files.size());
  // TryAddRef refuses a file whose last reference is already going, and such a file is left out.
  // Each pointer returned therefore carries one reference that the caller has to release or pass
  // on, as get__NewEnum does.
  for (CImageFile* file : m_Files)
    if (file->TryAddRef()) live.push_back(file);
  return live;
}

// Takes a file out by its address alone, without touching the object. A file that is not listed is
// no error, because Remove or RemoveAll may have dropped it earlier. One match is enough, since
// AddImageFile lists a new object once.
void CImageFiles::Unlink(const CImageFile* file) {
  ObjectLock lock(this);
  for (auto it = m_Files.begin(); it != m_Files.end(); ++it) {
    if (*it != file) continue;
    m_Files.erase(it);
    return;
  }
}

// Creates the object, names it and only then lists it, so other threads never find a file without
// its name. The reference from CreateInstance goes to the caller and the list takes none. On
// failure *ImageFile is left as it was.
HRESULT CImageFiles::AddImageFile(BSTR FileName, IImageFile** ImageFile) {
  TAV_TRACE("CImageFiles.AddImageFile", "FileName=%ws, LPIIMAGEFILE=0x%x", FileName, ImageFile);
  IImageFile* created = nullptr;
  HRESULT hr = ImageFile ? CTearOffObject<CImageFile>::CreateInstance(this, IID_IImageFile,
                                                                       reinterpret_cast<void**>(&created))
                         : E_POINTER;
  if (SUCCEEDED(hr)) hr = CImageFile::FromFace(created)->SetFileName(FileName);
  if (SUCCEEDED(hr)) {
    ObjectLock lock(this);
    m_Files.push_back(CImageFile::FromFace(created));
    *ImageFile = created;
  } else if (created) {
    // Naming failed, so the object never reached the list and its only known reference is given
    // back here.
    created->Release();
  }
  if (FAILED(hr)) TAV_ERROR(" failed! hr=", hr);
  TAV_EXIT(hr);
}

STDMETHODIMP CImageFiles::Add(BSTR FileName, IImageFile** ImageFile) {
  TAV_TRACE("CImageFiles.Add", "FileName=%ws, LPIIMAGEFILE=0x%x", FileName, ImageFile);
  TAV_RETURN(AddImageFile(FileName, ImageFile));
}

// Accepts an object, a file name or a zero-based index, and answers DISP_E_BADINDEX when nothing
// matches. Removal only forgets the pointer: there is no Release, because the list owns no
// reference, and clients can go on using the file.
STDMETHODIMP CImageFiles::Remove(VARIANT Item) {
  TAV_TRACE("CImageFiles.Remove", "vItem=%i", Item.vt);
  // A late-bound client may pass the item by reference.
  VARIANT item;
  // VariantCopyInd clears its target before copying, so the target must be a valid empty variant
  // first.
  VariantInit(&item);
  HRESULT hr = VariantCopyInd(&item, &Item);
  if (SUCCEEDED(hr) && (item.vt == VT_UNKNOWN || item.vt == VT_DISPATCH)) {
    IImageFile* file = nullptr;
    // VT_DISPATCH is served by the same line because punkVal and pdispVal share storage and
    // IDispatch derives from IUnknown.
    hr = item.punkVal ? item.punkVal->QueryInterface(IID_IImageFile, reinterpret_cast<void**>(&file)) : E_INVALIDARG;
    if (SUCCEEDED(hr)) {
      // Found by identity: an IImageFile that is no listed image file matches nothing.
      ObjectLock lock(this);
      auto it = std::find(m_Files.begin(), m_Files.end(), CImageFile::FromFace(file));
      if (it == m_Files.end()) hr = DISP_E_BADINDEX;
      else m_Files.erase(it);
    }
    if (file) file->Release();
  } else if (SUCCEEDED(hr) && item.vt == VT_BSTR) {
    // Every entry of that name goes; names are compared exactly.
    ObjectLock lock(this);
    // The size tells whether anything matched: with three entries, two of them of that name, 3
    // becomes 1 and the call succeeds; with no match 3 stays 3 and the result is DISP_E_BADINDEX.
    // A null string matches nothing.
    const size_t before = m_Files.size();
    if (item.bstrVal)
      std::erase_if(m_Files, [&](CImageFile* file) { return file->HasName(item.bstrVal); });
    if (m_Files.size() == before) hr = DISP_E_BADINDEX;
  } else if (SUCCEEDED(hr)) {
    // Other types are converted to a number, so a 16-bit 2 works like a LONG 2. A string never
    // gets here: "2" is taken as a file name above.
    VARIANT index;
    VariantInit(&index);
    hr = VariantChangeType(&index, &item, 0, VT_I4);
    if (SUCCEEDED(hr)) {
      ObjectLock lock(this);
      // With three files, 0 to 2 are accepted and 3 or -1 is refused. Later entries move down by
      // one after the erase.
      if (index.lVal < 0 || static_cast<size_t>(index.lVal) >= m_Files.size()) hr = DISP_E_BADINDEX;
      else m_Files.erase(m_Files.begin() + index.lVal);
    }
  }
  VariantClear(&item);
  if (FAILED(hr)) TAV_ERROR(": failed! HRESULT=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFiles::RemoveAll() {
  TAV_TRACE("CImageFiles.RemoveAll", "");
  // Only the pointers are dropped; the image files live on as long as clients hold them.
  ObjectLock lock(this);
  m_Files.clear();
  TAV_RETURN(S_OK);
}

STDMETHODIMP CImageFiles::get_Count(LONG* Count) {
  TAV_TRACE("CImageFiles.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  {
    // The count includes a file whose last reference is going but which has not yet left the list,
    // so an enumeration may yield fewer items.
    ObjectLock lock(this);
    *Count = static_cast<LONG>(m_Files.size());
  }
  TAV_VALUE("Count", *Count);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CImageFiles::get_Item(LONG Index, IImageFile** ImageFile) {
  TAV_TRACE("CImageFiles.get_Item", "Index=%i, LPIIMAGEFILE=0x%x", Index, ImageFile);
  if (!ImageFile) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *ImageFile = nullptr;
  // The lock covers the range check, TryAddRef and the read of the entry; otherwise a removal in
  // between could shift another file to this index. TryAddRef is tried last, for a valid index
  // only, and its reference becomes the caller's.
  ObjectLock lock(this);
  // An image file whose last reference is going is not handed out: it takes itself out.
  if (Index < 0 || static_cast<size_t>(Index) >= m_Files.size() || !m_Files[Index]->TryAddRef()) {
    TAV_ERROR(": Index is invalid parameter!");
    TAV_RETURN(DISP_E_BADINDEX);
  }
  *ImageFile = m_Files[Index]->Face();
  TAV_RETURN(S_OK);
}

STDMETHODIMP CImageFiles::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("CImageFiles.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
  // The caller's variable must be null on entry; one that still holds a pointer is refused instead
  // of being overwritten.
  if (!NewEnum || *NewEnum) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = CEnum::NewEnum(NewEnum, [&](CEnum::Items& items) {
    // The items are built from a copy of the list, so the list's lock is not held while they are
    // filled in.
    std::vector<CImageFile*> live = LiveFiles();
    items.reserve(live.size());
    for (CImageFile* file : live) {
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = file->Face();  // the reference taken for the list passes to the item
      // Attach takes over the variant without adding a reference, so the local item must not be
      // cleared.
      items.emplace_back().Attach(&item);
    }
    return S_OK;
  });
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(IID_IEnumVARIANT) has been failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFiles::get_Engine(IEngine** Engine) {
  TAV_TRACE("CImageFiles.get_Engine", "IEngine=0x%x", Engine);
  TAV_RETURN(m_pOwner->GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

// ---------------------------------------------------------------------------
// New image files from bitmaps and pages.

STDMETHODIMP CImageFiles::CreateImageFromBitmap(BSTR FileName, LONG Format, IMemoryBitmap* Bitmap,
                                                IImageFile** NewImage) {
  TAV_TRACE("CImageFiles.CreateImageFromBitmap", "FileName=%ws, Format=%i, Bitmap=0x%x, NewImage=0x%x", FileName,
            Format, Bitmap, NewImage);
  HIMG image = nullptr;
  // The bitmap is read before the target is opened, so a bad bitmap leaves the file on disk
  // untouched.
  HRESULT hr = CMemoryBitmap::LoadImgFromMemoryBitmap(m_SessionID, Bitmap, &image);
  HIMGFILE file = nullptr;
  if (SUCCEEDED(hr)) hr = FileName && *FileName ? kRecOpenImgFileW(FileName, &file, 2, Format) : E_INVALIDARG;
  if (SUCCEEDED(hr)) hr = kRecSaveImgForce(m_SessionID, file, Format, image, quenbase::II_CURRENT, 0);
  // The file is complete on disk before it is added.
  if (file) kRecCloseImgFile(file);
  // The image stays owned here, since saving does not take it over, and is freed on success and
  // failure alike.
  if (image) kRecFreeImg(image);
  if (SUCCEEDED(hr)) hr = AddImageFile(FileName, NewImage);
  if (FAILED(hr)) TAV_ERROR(": failed! HRESULT=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CImageFiles::CreateImageFromPage(BSTR FileName, LONG Format, IImageFile* Image, LONG Page,
                                              IImageFile** NewImage) {
  TAV_TRACE("CImageFiles.CreateImageFromPage", "FileName=%ws, Format=%i, Image=0x%x, Page=%i, NewImage=0x%x", FileName,
            Format, Image, Page, NewImage);
  // Only a file that was written is added.
  HRESULT hr = Image ? Image->SaveAs(FileName, Format, Page) : E_INVALIDARG;
  // With a CImageFile as source, SaveAs has already refused an empty name and the source's own
  // file, so neither is checked here.
  if (SUCCEEDED(hr)) hr = AddImageFile(FileName, NewImage);
  if (FAILED(hr)) TAV_ERROR(": failed! HRESULT=", hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Size limits, time-out and session.

HRESULT CImageFiles::PutSize(const char* x, const char* y, const TAVRSIZE& size) {
  HRESULT hr = S_OK;
  // Width goes first and the loop stops at the first failure, so a failure on y leaves the new x
  // in force.
  for (auto [name, value] : {std::pair{x, size.cx}, std::pair{y, size.cy}}) {
    HSETTING setting = 0;
    hr = kRecSettingGetHandle(0, name, &setting, nullptr);
    if (SUCCEEDED(hr)) hr = kRecSettingSetInt(m_SessionID, setting, value);
    if (FAILED(hr)) break;
  }
  return hr;
}

HRESULT CImageFiles::GetSize(const char* x, const char* y, TAVRSIZE* size) {
  if (!size) return E_POINTER;
  HRESULT hr = S_OK;
  for (auto [name, value] : {std::pair{x, &size->cx}, std::pair{y, &size->cy}}) {
    HSETTING setting = 0;
    // The value passes through a local, so a failed read leaves that field of *size as it was.
    int read = 0;
    hr = kRecSettingGetHandle(0, name, &setting, nullptr);
    if (SUCCEEDED(hr)) hr = kRecSettingGetInt(m_SessionID, setting, &read);
    if (FAILED(hr)) break;
    *value = read;
  }
  return hr;
}

// The frame of a size property: its trace, the setting names and the failure's record.
#define TAV_SIZE_PUT(property, x, y)                                        \
  TAV_TRACE("CImageFiles.put_" property, "cx=%i, cy=%i", Size.cx, Size.cy); \
  const HRESULT hr = PutSize(x, y, Size);                                   \
  if (FAILED(hr)) TAV_ERROR(": failed! HRESULT = ", hr);                    \
  TAV_RETURN(hr)
// Both macros rely on a parameter called Size and declare hr themselves, so a method body can hold
// just one of them.
#define TAV_SIZE_GET(property, x, y)                               \
  TAV_TRACE("CImageFiles.get_" property, "LPTAVRSIZE=0x%x", Size); \
  const HRESULT hr = GetSize(x, y, Size);                          \
  if (hr == E_POINTER) TAV_INVALID_PARAMETER();                    \
  TAV_RETURN(hr)

// A Size of 5000 by 7000 stores 5000 under the X name and 7000 under the Y name, in this
// collection's session.
STDMETHODIMP CImageFiles::put_MaxPix(TAVRSIZE Size) {
  TAV_SIZE_PUT("MaxPix", "Kernel.Img.Max.Pix.X", "Kernel.Img.Max.Pix.Y");
}
STDMETHODIMP CImageFiles::get_MaxPix(TAVRSIZE* Size) {
  TAV_SIZE_GET("MaxPix", "Kernel.Img.Max.Pix.X", "Kernel.Img.Max.Pix.Y");
}
STDMETHODIMP CImageFiles::put_MaxInch(TAVRSIZE Size) {
  TAV_SIZE_PUT("MaxInch", "Kernel.Img.Max.Inch.X", "Kernel.Img.Max.Inch.Y");
}
STDMETHODIMP CImageFiles::get_MaxInch(TAVRSIZE* Size) {
  TAV_SIZE_GET("MaxInch", "Kernel.Img.Max.Inch.X", "Kernel.Img.Max.Inch.Y");
}
STDMETHODIMP CImageFiles::put_MinPix(TAVRSIZE Size) {
  TAV_SIZE_PUT("MinPix", "Kernel.Img.Min.Pix.X", "Kernel.Img.Min.Pix.Y");
}
STDMETHODIMP CImageFiles::get_MinPix(TAVRSIZE* Size) {
  TAV_SIZE_GET("MinPix", "Kernel.Img.Min.Pix.X", "Kernel.Img.Min.Pix.Y");
}

#undef TAV_SIZE_PUT
#undef TAV_SIZE_GET

// Replaces the value that FinalConstruct copied from the engine, for this collection's session
// only.
STDMETHODIMP CImageFiles::put_TimeOut(LONG Milliseconds) {
  TAV_TRACE("CImageFiles.put_TimeOut", "Milliseconds=%i", Milliseconds);
  TAV_RETURN(kRecSetTimeOut(m_SessionID, Milliseconds));
}

// Gives out the number without passing on ownership: the collection deletes the session in
// FinalRelease, and the number is of no use after that.
STDMETHODIMP CImageFiles::get_SessionID(LONG* SessionID) {
  TAV_TRACE("CImageFiles.get_SessionID", "SessionID=0x%x", SessionID);
  if (!SessionID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *SessionID = m_SessionID;
  TAV_RETURN(S_OK);
}
