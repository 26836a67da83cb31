// A hub page. Its fields are guarded by its own lock, which is taken after its document's
// lock, never before it; the page reaches its document through a weak link that the document
// sets and clears. Events are raised on the document's environment after every lock is left.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "ClientDataStore.h"
#include "ComObject.h"
#include "DMPages.h"
#include "EngineImage.h"
#include "EventBatch.h"
#include "PageRecord.h"
#include "RealTimeZoneManager.h"

namespace duskmere {

class Document;

class Page final : public TComObject<DM::IDMPage, DM::IDMKernelPage> {
 public:
  using Interface = DM::IDMPage;
  // A page with a new hub-wide id holding image, or with the id given.
  explicit Page(EngineImage image);
  Page(LONG id, EngineImage image);
  ~Page() override;

  // The hub's own Page behind a page interface, or null for a foreign object.
  static Page* From(IUnknown* page);
  // Hub-wide ids: a new one, or a saved id kept when it has not been issued in this process.
  static LONG NewId();
  static LONG TakeId(LONG saved);

  LONG Id() const { return m_id; }
  // The document that holds the page (one added reference), or null.
  DM::IP<DM::IDMDocument> Owner();
  // Set and cleared by the document, under its lock.
  void Attach(Document* owner);
  void Detach(const Document* owner);

  // Field access for the hub (the page's lock is taken inside).
  LONG State();
  // Changes the state word; answers the old word (no event).
  LONG ChangeBits(LONG set, LONG clear);
  // Changes any bits the hub maintains (PS_PREPROCESSED, PS_EXPORTED, PS_TEXT_EDITED,
  // PS_PROOFED, ...) and raises "PSChanged" when the word changed: for the hub's steps.
  void Change(LONG set, LONG clear);
  std::u16string Note();
  void SetNoteText(std::u16string note);
  void Origin(std::u16string& file, LONG& page);
  void SetOrigin(std::u16string file, LONG page);
  DM::DMStatisticsData Statistics();
  // Keeps the statistics record and raises "PStatisticsChanged".
  void SetStatistics(const DM::DMStatisticsData& data);
  // The load step's times of the page into its statistics (in milliseconds), without an event.
  void SetLoadTimes(std::chrono::steady_clock::duration load, std::chrono::steady_clock::duration preprocess);
  void SetPreprocessTime(std::chrono::steady_clock::duration preprocess);
  const ClientDataStorePtr& ClientData() const { return m_clientData; }
  void SetImage(EngineImage image);
  // The settings collection of the page's document (0 in none); never under the page's lock.
  int Sid();
  // A copy with a new id: image, state (but selection and activity), note, origin,
  // statistics and client data.
  HRESULT Duplicate(int sid, DM::IP<DM::IDMPage>& copy);
  // What the page holds, with its image in stored form; and a new page made from that (its
  // saved id kept when possible).
  HRESULT Record(int sid, PageRecord& record);
  static HRESULT FromRecord(int sid, PageRecord&& record, DM::IP<DM::IDMPage>& page);
  // The page's zones and letters under its lock. An edit (that succeeds) marks the document
  // modified, keeps PS_HAS_ZONES, sets PS_ZONES_EDITED when userEdit, raises "PSChanged".
  HRESULT ReadResults(const std::function<HRESULT(PageResults&)>& read);
  HRESULT EditResults(const std::function<HRESULT(PageResults&)>& edit, bool userEdit);
  // The recognise step's results: OCR zones (given new ids; letters name them by position)
  // and letters; the user zones as they were are kept for RestoreUserZones. Sets
  // PS_RECOGNIZED, and PS_HAS_TEXT when there are letters.
  void SetRecognition(std::vector<ZoneData> ocrZones, std::vector<LetterData> letters);
  // Replaces one zone list (1 user, 2 background: templates), giving the zones new ids.
  void SetZoneList(int kind, std::vector<ZoneData> zones);
  // Drops the recognition result (the image changed): OCR zones, letters, PS_RECOGNIZED, PS_HAS_TEXT.
  void ClearRecognition();
  // The page image's extent in TWIPS; false without an image or its resolution.
  bool PageBounds(RECT& bounds);
  // Raises a state change of this page, with its index in doc (when it has one).
  void RaiseStateChange(LONG oldState, LONG newState);

  STDMETHODIMP GetIndex(LONG* index) override;
  STDMETHODIMP GetUniqueID(LONG* id) override;
  STDMETHODIMP GetState(LONG* state) override;
  STDMETHODIMP ChangeState(LONG set, LONG clear) override;
  STDMETHODIMP IsSelected(LONG* selected) override;
  STDMETHODIMP Select() override;
  STDMETHODIMP Deselect() override;
  STDMETHODIMP GetNote(DM::IP<DM::ICVVar>* note) override;
  STDMETHODIMP SetNote(const OLECHAR* note) override;
  STDMETHODIMP GetOrigin(DM::IP<DM::ICVVar>* source, LONG* page) override;
  STDMETHODIMP GetKernelPage(DM::IP<DM::IDMKernelPage>* page) override;
  STDMETHODIMP PrepareKernelPage() override;
  STDMETHODIMP GetImage(LONG kind, DM::IP<DM::IDMImage>* image) override;
  STDMETHODIMP GetStatistics(DM::IP<DM::IDMStatistics>* statistics) override;
  STDMETHODIMP GetClientDatas(DM::IP<DM::IDMClientDatas>* datas) override;
  STDMETHODIMP AfterInsert() override;
  STDMETHODIMP GetOCRZones(DM::IP<DM::IDMZones>* zones) override;
  STDMETHODIMP GetUserZones(DM::IP<DM::IDMZones>* zones) override;
  STDMETHODIMP GetBackgroundZones(DM::IP<DM::IDMZones>* zones) override;
  STDMETHODIMP GetLetterCount(const DM::DMLetterScope* scope, LONG* count) override;
  STDMETHODIMP GetLetters(const DM::DMLetterScope* scope, DM::IP<DM::ICVVector>* letters) override;
  STDMETHODIMP NotifyZoneChange(LONG flags) override;
  STDMETHODIMP GetFormFieldName(LONG zone, DM::IP<DM::ICVVar>* name) override;
  STDMETHODIMP SetFormFieldName(LONG zone, BSTR name) override;
  STDMETHODIMP RestoreUserZones() override;
  STDMETHODIMP SetResolution(const SIZE* dpi) override;
  STDMETHODIMP GetRealTimeZoneManager(DM::IP<DM::IDMRealTimeZoneManager>* editor) override;
  // Image operations (PageImageOperations.cpp).
  STDMETHODIMP Rotate(LONG code) override;
  STDMETHODIMP Deskew(LONG slope) override;
  STDMETHODIMP Despeckle() override;
  STDMETHODIMP DespeckleByMethod(const RECT* rect, LONG method, LONG level) override;
  STDMETHODIMP Invert(const RECT* rect) override;
  STDMETHODIMP Fill(const RECT* rect, OLE_COLOR color, LONG flags) override;
  STDMETHODIMP Copy(const RECT* target, const RECT* source, DM::IP<DM::IDMPage> page) override;
  STDMETHODIMP Merge(const RECT* target, const RECT* source, DM::IP<DM::IDMPage> page, OLE_COLOR color) override;
  STDMETHODIMP Convert2BW(LONG conversion, LONG brightness, LONG threshold, LONG resolEnhancement) override;
  STDMETHODIMP Convert(LONG bitsPerPixel, LONG flags) override;
  STDMETHODIMP RemoveBorders(LONG maxWidth) override;
  STDMETHODIMP AutoCrop(LONG leftRightMargin, LONG topBottomMargin, LONG flags) override;
  STDMETHODIMP Erode(LONG type) override;
  STDMETHODIMP Dilate(LONG type) override;
  STDMETHODIMP PunchHoles(const RECT* regions, LONG count, RECT** holes, LONG* holeCount, LONG mode,
                          LONG minDiameter, LONG maxDiameter) override;
  // Page operations (PageOperations.cpp).
  STDMETHODIMP ImagePreprocess() override;
  STDMETHODIMP LocateZones() override;
  STDMETHODIMP DetectFillingMethod() override;
  STDMETHODIMP CreateFormTemplate() override;
  STDMETHODIMP SaveFormTemplate(const OLECHAR* file) override;
  STDMETHODIMP ApplyFormTemplate(const OLECHAR* file) override;
  STDMETHODIMP RemoveLines(const RECT* rect) override;
  // Preprocesses the page's image in collection sid (a template's collection, or the
  // document's): PS_PREPROCESSED, "PImageChanged", recognition dropped.
  HRESULT Preprocess(int sid);
  STDMETHODIMP GetHPage(DM::HENGINEPAGE* page) override;

 protected:
  void* Extra(REFIID riid) override;

 private:
  static LONG Milliseconds(std::chrono::steady_clock::duration time);
  // Raises the events on the environment of the page's document.
  void Raise(EventBatch& events);
  // Image operations (PageImageOperations.cpp): the engine image's handle (null without
  // one); an edit run on it (sid, handle) -> RECERR, followed by ImageChanged on success;
  // and what follows every change of the image: the document marked modified and
  // "PImageChanged" raised.
  void* ImageHandle();
  template <class Edit>
  HRESULT EditImage(Edit edit);
  void ImageChanged();
  // DM_E_DOCUMENTCLOSED for a page of a closed document, else S_OK.
  HRESULT CheckOpen();

  const LONG m_id;
  std::mutex m_linkLock;
  Document* m_owner = nullptr;  // not counted; cleared by the document

  std::mutex m_lock;
  LONG m_state = 0;
  std::u16string m_note;
  std::u16string m_originFile;
  LONG m_originPage = -1;
  DM::DMStatisticsData m_statistics{};
  EngineImage m_image;
  const ClientDataStorePtr m_clientData;
  PageResults m_results;
  // The zone editor's history, shared by the editor faces handed out.
  const ZoneEditHistoryPtr m_zoneEdits = std::make_shared<ZoneEditHistory>();
  std::vector<ZoneData> m_formTemplate;  // under m_lock; empty until CreateFormTemplate
  bool m_hasFormTemplate = false;
};

}  // namespace duskmere
