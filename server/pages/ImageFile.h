// One image file on disk, behind IImageFile; a child of the ImageFiles collection, whose
// settings collection is the session of every engine call it makes. The file is open only
// while an operation needs it (unless AlwaysOpen is VARIANT_TRUE): each operation opens it
// in the mode it needs, works on one page at a time through a one-page cache, and closes it
// again. Every operation holds the object's lock for its whole run.
#pragma once

#include <atomic>
#include <functional>

#include "Quenbase.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"

class CFuncTrace;
class CImageFiles;

class CImageFile : public ATL::IDispatchImpl<IImageFile, &IID_IImageFile, &LIBID_Tavrelix, 9, 0>,
                   public CErrorInfoImpl<&CLSID_ImageFile, &IID_IImageFile>,
                   public ATL::CComTearOffObjectBase<CImageFiles, ATL::CComMultiThreadModel> {
 public:
  CImageFile();
  ~CImageFile();

  BEGIN_COM_MAP(CImageFile)
  COM_INTERFACE_ENTRY(IImageFile)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_ImageFile, &IID_IImageFile>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // What the collection asks of its image files.
  HRESULT SetFileName(BSTR FileName);
  IImageFile* Face() { return static_cast<IImageFile*>(this); }
  static CImageFile* FromFace(IImageFile* face) { return static_cast<CImageFile*>(face); }
  bool TryAddRef();
  // True when the name is set and equals name exactly.
  bool HasName(BSTR name);

  // IImageFile: opening, cache and properties
  STDMETHOD(get_FileName)(BSTR* FileName) override;
  STDMETHOD(put_Name)(BSTR Name) override;
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_AlwaysOpen)(VARIANT_BOOL* AlwaysOpen) override;
  STDMETHOD(put_AlwaysOpen)(VARIANT_BOOL AlwaysOpen) override;
  STDMETHOD(get_PageCount)(LONG* Count) override;
  STDMETHOD(get_Format)(LONG Page, LONG* Format) override;
  STDMETHOD(get_Info)(LONG Page, IImageInfo** Info) override;
  STDMETHOD(get_Paletted)(LONG Page, VARIANT_BOOL* Paletted) override;
  STDMETHOD(GetPalette)(LONG Page, VARIANT* Palette) override;
  STDMETHOD(SetPalette)(LONG Page, VARIANT Palette) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_UniqueID)(LONG* ID) override;

  // Page transfer and saving
  STDMETHOD(SaveAs)(BSTR FileName, LONG Format, LONG Page) override;
  STDMETHOD(SaveArea)(BSTR FileName, LONG Format, LONG Page, TAVRRECT* Rect) override;
  STDMETHOD(CreateMemoryBitmap)(LONG Page, IMemoryBitmap** Bitmap) override;
  STDMETHOD(CreateMemoryBitmapArea)(LONG Page, TAVRRECT* Rect, IMemoryBitmap** Bitmap) override;
  STDMETHOD(CreatePage)(IImageInfo* Info, LONG Page, LONG DstFormat) override;
  STDMETHOD(CreatePageFromBitmap)(IMemoryBitmap* Bitmap, LONG Page, LONG DstFormat) override;
  STDMETHOD(UpdatePageFromBitmap)(IMemoryBitmap* Bitmap, LONG Page, LONG DstFormat) override;
  STDMETHOD(AppendPage)(IImageFile* SrcImage, LONG SrcPage, LONG DstFormat) override;
  STDMETHOD(InsertPage)(LONG Page, IImageFile* SrcImage, LONG SrcPage, LONG DstFormat) override;
  STDMETHOD(UpdatePage)(LONG Page, IImageFile* SrcImage, LONG SrcPage, LONG DstFormat) override;
  STDMETHOD(DeletePage)(LONG Page) override;
  STDMETHOD(Pack)() override;

  // Page edits and analyses
  STDMETHOD(IsBlank)(LONG Page, VARIANT_BOOL* Blank) override;
  STDMETHOD(Clear)(TAVRRECT* Rect, LONG Page) override;
  STDMETHOD(Invert)(TAVRRECT* Rect, LONG Page) override;
  STDMETHOD(Rotate)(LONG Rotation, LONG Page) override;
  STDMETHOD(Transform)(LONG BitsPerPixel, TAVRSIZE* Size, LONG Page) override;
  STDMETHOD(TransformPalette)(TAVRSIZE* Size, LONG Page) override;
  STDMETHOD(TransformByPoints)(VARIANT Original, VARIANT Transformed, TAVRSIZE* Size, LONG Page) override;
  STDMETHOD(TransformByMatrix)(double M00, double M01, double M02, double M10, double M11, double M12, double M20,
                               double M21, TAVRSIZE* Size, LONG Page) override;
  STDMETHOD(Convert2BW)(LONG Conversion, LONG Brightness, LONG Threshold, LONG ResolEnh, LONG Page) override;
  STDMETHOD(DetectSkew)(LONG* Slope, LONG Page, LONG* Rotation) override;
  STDMETHOD(Deskew)(LONG Slope, LONG Page) override;
  STDMETHOD(Deskew3D)(LONG Page) override;
  STDMETHOD(Despeckle)(LONG Page) override;
  STDMETHOD(RemoveLines)(TAVRRECT* Rect, LONG Page, IDispatch** RemovedLines) override;

 private:
  // The file states: open modes of OpenImage.
  static constexpr int kRead = 0;
  static constexpr int kWrite = 2;

  // Under the lock. Makes sure the file is open for reading (any open file serves) or for
  // writing; a failure leaves it closed.
  HRESULT OpenImage(int mode);
  // The end of an operation (frees the cache unless AlwaysOpen is VARIANT_TRUE), or a
  // forced close that keeps the cache.
  void CloseImage(bool forced);
  // Makes the page the cached page; a failure leaves nothing cached.
  HRESULT LoadPage(int page);
  // Replaces the cached page by image (owned from now on) as page.
  void CachePage(HIMG image, int page);
  // The cached page is the file's page as it is now (after this handle wrote it).
  void KeepCache();
  // The engine's version of the open file's pages (0 when none is open).
  unsigned FileVersion();
  HRESULT PageCount(int* count);
  // The frame of a file operation, under the lock: opens the file in mode, runs work if
  // that succeeded, closes the file normally and records a failure.
  HRESULT InFile(const CFuncTrace& trace, int mode, const std::function<HRESULT()>& work);
  // The engine rectangle of an optional area of the cached page.
  HRESULT CachedRect(const TAVRRECT* area, RECT& rect, bool* whole = nullptr);

  // The kinds of page edit: the engine changes the cached image itself; makes a new image
  // that replaces it; or changes one page in place.
  enum class EditKind { kInPlace, kNewImage, kOnePage };
  // An edit of the cached image: returns the engine's result, and for kNewImage the new
  // image in *made.
  using PageEdit = std::function<RECERR(HIMG image, HIMG* made)>;
  // The frame of every page edit: opens for writing, edits Page (every page when Page < 0
  // and kind is not kOnePage, page 0 when it is), writes each page back and closes.
  HRESULT EditPages(const CFuncTrace& trace, LONG Page, EditKind kind, const PageEdit& edit);
  HRESULT EditPage(int page, EditKind kind, const PageEdit& edit);
  // The in-place edit of Rect of the cached page by an engine area function.
  PageEdit AreaEdit(const TAVRRECT* Rect, RECERR (*edit)(int, HIMG, const RECT*));

  // The writing format of a new page (CreatePage and CreatePageFromBitmap) when DstFormat
  // is FF_SIZE.
  int NewPageFormat() const;
  // Creates a page from image (owned) at Page (-1 or not below the count: appended).
  HRESULT PutNewPage(HIMG image, LONG Page, LONG DstFormat);
  // Copies pages of SrcImage's file before position (-1: appended), for AppendPage (the
  // append rule) and InsertPage (the insert rule).
  HRESULT CopyPages(const CFuncTrace& trace, IImageFile* SrcImage, LONG SrcPage, LONG DstFormat, LONG position,
                    bool append);
  // The image of Rect of the cached page: the cached image itself (*owned false) when Rect
  // covers the page, else a new image of the area with the page's palette.
  HRESULT AreaImage(TAVRRECT* Rect, HIMG* image, bool* owned);

  BSTR m_FileName = nullptr;
  LONG m_SessionID = -1;
  BSTR m_Name = nullptr;
  HIMGFILE m_File = nullptr;
  int m_Format = quenbase::FF_SIZE;
  HIMG m_CachedImage = nullptr;
  int m_CachedPage = -1;
  unsigned m_CachedVersion = 0;  // the file's version the cached page was read or written at
  VARIANT_BOOL m_AlwaysOpen = 0;
  int m_OpenMode = kRead;
  const LONG m_UniqueID;
  IUnknown* m_pFTM = nullptr;
};
