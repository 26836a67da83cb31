// A hub document: its state, client data and page list, guarded by one lock (re-entrant) that
// is taken before the lock of any of its pages. Events go to the environment it was made
// with, raised after the lock is left.
#pragma once

#include <array>
#include <mutex>
#include <string>

#include "ClientDataStore.h"
#include "ComObject.h"
#include "DMPages.h"
#include "EventBatch.h"
#include "PageList.h"
#include "WorkingFile.h"

namespace duskmere {

class DocManager;

class Document final : public TComObject<DM::IDMDocument> {
 public:
  using Interface = DM::IDMDocument;
  enum Property { kTitle, kSubject, kAuthor, kManager, kCompany, kCategory, kKeywords, kComments, kPropertyCount };

  Document(DocManager* manager, DM::IP<DM::IDuskmere> environment, int sid, const std::u16string& tempFolder);
  ~Document() override;

  static Document* From(IUnknown* document);

  std::recursive_mutex& Lock() { return m_lock; }
  DM::IDuskmere* Environment() const { return m_environment.get(); }
  PageList& Pages() { return m_pages; }  // under Lock()
  const ClientDataStorePtr& ClientData() const { return m_clientData; }
  // Raises the events on the document's environment (call with the lock left).
  void Raise(EventBatch& events) { events.Raise(m_environment.get()); }
  void MarkModified();

  // Fields the document file reads and writes.
  std::u16string PropertyText(Property which);
  void SetPropertyText(Property which, const OLECHAR* text);
  std::u16string FileName();
  void SetFileName(std::u16string name);
  void Thumbnail(DM::DMThumbInfo& info, OLE_COLOR& background);
  void SetThumbnail(const DM::DMThumbInfo& info, OLE_COLOR background);
  // The manager's active-mode decisions: set without asking the manager.
  void SetActiveFlag(bool active, EventBatch& events);
  bool ActiveFlag();
  bool Closed();
  std::u16string WorkingFileName();

  STDMETHODIMP Close(LONG flags) override;
  STDMETHODIMP GetFileName(DM::IP<DM::ICVVar>* name, LONG flags) override;
  STDMETHODIMP GetWorkingFileName(DM::IP<DM::ICVVar>* name, LONG flags) override;
  STDMETHODIMP GetModified(LONG* modified) override;
  STDMETHODIMP SetModified(LONG modified) override;
  STDMETHODIMP GetTitle(DM::IP<DM::ICVVar>* title) override;
  STDMETHODIMP SetTitle(const OLECHAR* title) override;
  STDMETHODIMP EnableUIMode(bool enable) override;
  STDMETHODIMP GetActive(LONG* active) override;
  STDMETHODIMP SetActive(bool active, LONG* done) override;
  STDMETHODIMP SetSessionId(int sid) override;
  STDMETHODIMP GetSessionId(int* sid) override;
  STDMETHODIMP GetDocProperties(DM::IP<DM::IDMDocProperties>* properties) override;
  STDMETHODIMP GetClientDatas(DM::IP<DM::IDMClientDatas>* datas) override;
  STDMETHODIMP GetPages(DM::IP<DM::IDMPages>* pages) override;
  using DM::IDMDocument::GetPages;
  STDMETHODIMP SetThumbnailImgInfo(const DM::DMThumbInfo* info, OLE_COLOR background) override;
  STDMETHODIMP CleanBuffers() override;
  STDMETHODIMP SendCDChangeEvent(const char* sender, DM::IP<DM::ICVC_Map> change) override;
  STDMETHODIMP FindText(LONG page, LONG position, const OLECHAR** words, LONG flags, LONG environment,
                        DM::IP<IUnknown>* result) override;
  STDMETHODIMP GetActivePageIndex(LONG* index) override;
  STDMETHODIMP GetActivePageID(LONG* id) override;
  STDMETHODIMP SetActivePageIndex(LONG index, LONG flags) override;
  STDMETHODIMP SetActivePageID(LONG id, LONG flags) override;
  STDMETHODIMP GetStatistics(DM::IP<DM::IDMStatistics>* statistics) override;
  STDMETHODIMP GetThumbnailImgInfo(DM::DMThumbInfo* info, OLE_COLOR* background) override;

 protected:
  void* Extra(REFIID riid) override;

 private:
  HRESULT Text(const std::u16string& text, DM::IP<DM::ICVVar>* out);
  HRESULT ActivatePage(long index);

  std::recursive_mutex m_lock;
  DM::IP<DM::IDMDocManager> m_managerRef;
  DocManager* m_manager;
  const DM::IP<DM::IDuskmere> m_environment;
  int m_sid;
  std::array<std::u16string, kPropertyCount> m_properties;  // the title is the first
  std::u16string m_fileName;
  WorkingFile m_workingFile;
  bool m_modified = false;
  bool m_active = false;
  bool m_uiMode = false;
  bool m_closed = false;
  DM::DMThumbInfo m_thumb{};
  OLE_COLOR m_thumbBackground = 0xFFFFFF;
  const ClientDataStorePtr m_clientData;
  PageList m_pages;
};

}  // namespace duskmere
