// The engine's collection of image files, behind IEngine.ImageFiles. It creates image files
// by name and lists them in the order they were added, and keeps an engine settings
// collection of its own in which every image file works: the image-loading options, size
// limits and time-out held there apply to image-file work and to nothing else.
//
// The list holds no references: an image file takes itself out when its last reference
// goes, and the collection hands out a listed image file only after taking a reference
// while its count is still above zero.
#pragma once

#include <vector>

#include "Quenbase.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"

class CEngine;
class CImageFile;

class CImageFiles : public ATL::IDispatchImpl<IImageFiles, &IID_IImageFiles, &LIBID_Tavrelix, 9, 0>,
                    public CErrorInfoImpl<&CLSID_ImageFiles, &IID_IImageFiles>,
                    public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel>,
                    public _IPrivateImageFiles {
 public:
  CImageFiles();
  ~CImageFiles();

  BEGIN_COM_MAP(CImageFiles)
  COM_INTERFACE_ENTRY(IImageFiles)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(_IPrivateImageFiles)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_ImageFiles, &IID_IImageFiles>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // IImageFiles
  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, IImageFile** ImageFile) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(Add)(BSTR FileName, IImageFile** ImageFile) override;
  STDMETHOD(Remove)(VARIANT Item) override;
  STDMETHOD(RemoveAll)() override;
  STDMETHOD(CreateImageFromBitmap)(BSTR FileName, LONG Format, IMemoryBitmap* Bitmap, IImageFile** NewImage) override;
  STDMETHOD(CreateImageFromPage)(BSTR FileName, LONG Format, IImageFile* Image, LONG Page,
                                 IImageFile** NewImage) override;
  STDMETHOD(put_MaxPix)(TAVRSIZE Size) override;
  STDMETHOD(get_MaxPix)(TAVRSIZE* Size) override;
  STDMETHOD(put_MaxInch)(TAVRSIZE Size) override;
  STDMETHOD(get_MaxInch)(TAVRSIZE* Size) override;
  STDMETHOD(put_MinPix)(TAVRSIZE Size) override;
  STDMETHOD(get_MinPix)(TAVRSIZE* Size) override;

  // _IPrivateImageFiles
  STDMETHOD(put_TimeOut)(LONG Milliseconds) override;
  STDMETHOD(get_SessionID)(LONG* SessionID) override;

  // Takes an image file out of the list (its final release); nothing when it is not listed.
  void Unlink(const CImageFile* file);

 private:
  // Creates an image file of FileName and lists it.
  HRESULT AddImageFile(BSTR FileName, IImageFile** ImageFile);
  // The listed image files that are still alive, each with one reference, in list order.
  std::vector<CImageFile*> LiveFiles();
  // Writes or reads a size limit: the integer settings named x and y of the own collection.
  HRESULT PutSize(const char* x, const char* y, const TAVRSIZE& size);
  HRESULT GetSize(const char* x, const char* y, TAVRSIZE* size);

  std::vector<CImageFile*> m_Files;  // not counted; in the order added
  LONG m_SessionID = -1;             // the own settings collection
  IUnknown* m_pFTM = nullptr;
};
