/*
 * Saves a hub document to a SQLite file and makes a new one from such a file, with Snapshot as the
 * plain form between the two. Saving copies the document into a Snapshot under its lock, then
 * writes the file from that copy with no lock held, so slow disk work doesn't block the document.
 * Opening fills a Snapshot, builds the pages from it, and only then asks the manager for a
 * document to put them in. Write and Read have to agree on keys, columns and the raw bytes of some
 * structures, so a change to one needs the matching change in the other.
 */
#include "DocumentFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "DocManager.h"
#include "Document.h"
#include "Page.h"
#include "PageResults.h"
#include "PrivateFile.h"
#include "Sqlite.h"

namespace duskmere {
namespace {

// In the order of Document::Property, as the enum value is the index. The words are stored as keys
// in the file, so a renamed one would no longer find its value in existing files.
constexpr const char* kPropertyKeys[Document::kPropertyCount] = {"title",   "subject",  "author",   "manager",
                                                                 "company", "category", "keywords", "comments"};

// Client data of one owner can't hold the same key and name twice: the primary key makes the
// second insert fail, and the save with it. Owner 0 is the document, so it can't serve as a page
// id.
constexpr const char* kSchema = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value BLOB);
CREATE TABLE pages(id INTEGER PRIMARY KEY, position INTEGER, state INTEGER, width INTEGER, height INTEGER,
  dpix INTEGER, dpiy INTEGER, note TEXT, origin TEXT, origin_page INTEGER, original BLOB, current BLOB, ocr BLOB,
  stats BLOB, preprocess BLOB, lines BLOB);
CREATE TABLE clientdata(owner INTEGER, key TEXT, name TEXT, seq INTEGER, data BLOB, PRIMARY KEY(owner, key, name));
)";

// What a document holds, taken under its lock.
struct Snapshot {
  std::u16string properties[Document::kPropertyCount];
  DM::DMThumbInfo thumb{};
  OLE_COLOR thumbBackground = 0;
  // 0 when no page is active.
  LONG activeId = 0;
  std::vector<PageRecord> pages;
  // The document's own items only; those of a page travel in its PageRecord.
  std::vector<ClientItem> clientData;
};

HRESULT Take(Document* document, Snapshot& snapshot) {
  // Held throughout, so properties, pages and client data come from the same moment. The accessors
  // called below lock again, which works because the mutex is recursive.
  std::lock_guard guard(document->Lock());
  for (int i = 0; i < Document::kPropertyCount; ++i)
    snapshot.properties[i] = document->PropertyText(static_cast<Document::Property>(i));
  document->Thumbnail(snapshot.thumb, snapshot.thumbBackground);
  PageList& pages = document->Pages();
  int sid = 0;
  document->GetSessionId(&sid);
  snapshot.activeId = pages.ActiveId();
  snapshot.pages.resize(pages.Count());
  for (size_t i = 0; i < pages.Count(); ++i) {
    HRESULT hr = pages.At(i)->Record(sid, snapshot.pages[i]);
    // One page that can't be recorded ends the whole save before any file is made.
    if (FAILED(hr)) return hr;
  }
  snapshot.clientData = document->ClientData()->Snapshot();
  return S_OK;
}

// Copies a structure's memory as it stands, so its layout becomes part of the file format; Read
// checks the size before copying back.
std::vector<BYTE> Bytes(const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  return std::vector<BYTE>(p, p + size);
}

// One prepared statement is bound again for each row. After the first failure ok stays false and
// the remaining inserts are skipped. Read ignores keys it doesn't know, so an added key doesn't
// disturb it.
bool WriteMeta(Sqlite& db, const Snapshot& s) {
  SqliteStatement put(db.Handle(), "INSERT INTO meta(key, value) VALUES(?, ?)");
  bool ok = put.Bind(1, std::string("format")).Bind(2, DocumentFile::kFormat).Run();
  for (int i = 0; i < Document::kPropertyCount; ++i) ok = ok && put.Bind(1, std::string(kPropertyKeys[i])).Bind(2, s.properties[i]).Run();
  std::vector<BYTE> thumb = Bytes(&s.thumb, sizeof s.thumb);
  std::vector<BYTE> color = Bytes(&s.thumbBackground, sizeof s.thumbBackground);
  // The colour follows directly behind the thumbnail record in a single blob; Read splits the two
  // at sizeof s.thumb.
  thumb.insert(thumb.end(), color.begin(), color.end());
  ok = ok && put.Bind(1, std::string("thumbnail")).Bind(2, thumb).Run();
  ok = ok && put.Bind(1, std::string("active_page")).Bind(2, static_cast<long long>(s.activeId)).Run();
  ok = ok && put.Bind(1, std::string("next_page_id")).Bind(2, static_cast<long long>(Page::NewId())).Run();
  ok = ok && put.Bind(1, std::string("modified_time")).Bind(2, static_cast<long long>(std::time(nullptr))).Run();
  return ok;
}

bool WriteClientData(Sqlite& db, long long owner, const std::vector<ClientItem>& items) {
  SqliteStatement put(db.Handle(), "INSERT INTO clientdata(owner, key, name, seq, data) VALUES(?, ?, ?, ?, ?)");
  // Numbering starts at 0 for each owner. Read sorts by it, which brings the items back in the
  // order they had.
  long long seq = 0;
  for (const ClientItem& item : items)
    if (!put.Bind(1, owner).Bind(2, item.key).Bind(3, item.name).Bind(4, seq++).Bind(5, item.bytes).Run()) return false;
  return true;
}

bool WritePages(Sqlite& db, const Snapshot& s) {
  SqliteStatement put(db.Handle(),
                      "INSERT INTO pages(id, position, state, width, height, dpix, dpiy, note, origin, origin_page, "
                      "current, stats, original) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (size_t i = 0; i < s.pages.size(); ++i) {
    // The place in the list is stored apart from the id: pages with ids 7, 9 and 4 get positions
    // 0, 1 and 2.
    const PageRecord& p = s.pages[i];
    put.Bind(1, static_cast<long long>(p.id)).Bind(2, static_cast<long long>(i)).Bind(3, static_cast<long long>(p.state));
    put.Bind(4, static_cast<long long>(p.imageInfo.width)).Bind(5, static_cast<long long>(p.imageInfo.height));
    put.Bind(6, static_cast<long long>(p.imageInfo.dpiX)).Bind(7, static_cast<long long>(p.imageInfo.dpiY));
    put.Bind(8, p.note).Bind(9, p.originFile).Bind(10, static_cast<long long>(p.originPage));
    // An empty image is stored as NULL. All 13 parameters are bound for each page, so nothing from
    // the page before can carry over.
    if (p.image.empty())
      put.BindNull(11);
    else
      put.Bind(11, p.image);
    put.Bind(12, Bytes(&p.statistics, sizeof p.statistics));
    if (p.original.empty())
      put.BindNull(13);
    else
      put.Bind(13, p.original);
    // A page counts as written only with its client data and its recognition results; a failure in
    // any of them keeps Write from reaching COMMIT.
    if (!put.Run() || !WriteClientData(db, p.id, p.clientData) || !PageResults::Write(db, p.id, p.results))
      return false;
  }
  return true;
}

// Written whole into a new private file beside the target (the file holds the document's
// settings, passwords among them), then renamed over the target.
HRESULT Write(const Snapshot& s, const std::string& target) {
  std::string temporary;
  // The new file has to be in the target's folder, because rename can't move a file to another
  // file system.
  if (PrivateFile::CreateBeside(target, temporary) != 0) return HRESULT_FROM_WIN32(ERROR_CANTWRITE);
  Sqlite db;
  // The steps run left to right and stop at the first failure, so COMMIT is reached only when all
  // content is in.
  bool ok = db.Open(temporary, true) && db.Exec(kSchema) && db.Exec(PageResults::Schema()) &&
            db.Exec("BEGIN IMMEDIATE") && WriteMeta(db, s) && WriteClientData(db, 0, s.clientData) &&
            WritePages(db, s) && db.Exec("COMMIT");
  // Closed before the rename, so that no open database handle is left on the file when it takes
  // the target's name.
  db.Close();
  if (!ok) {
    unlink(temporary.c_str());
    return HRESULT_FROM_WIN32(ERROR_CANTWRITE);
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    // errno is read before unlink, which could overwrite it.
    HRESULT hr = HRESULT_FROM_WIN32(tav::Win32ErrorFromErrno(errno));
    unlink(temporary.c_str());
    return hr;
  }
  return S_OK;
}

// Reads the file's content; DM_E_BADDOCUMENTFILE for anything that is not a whole file.
HRESULT Read(Sqlite& db, Snapshot& s) {
  SqliteStatement meta(db.Handle(), "SELECT key, value FROM meta");
  if (!meta.Ok()) return DM::DM_E_BADDOCUMENTFILE;
  // Stays 0 when the file has no "format" row, which the check after the loop rejects.
  long long format = 0;
  while (meta.Next()) {
    std::string key = meta.Text(0);
    if (key == "format") format = meta.Integer(1);
    if (key == "active_page") s.activeId = static_cast<LONG>(meta.Integer(1));
    if (key == "thumbnail") {
      std::vector<BYTE> thumb = meta.Blob(1);
      // The exact size is required before the copies below, which would otherwise read past the
      // end of a short blob.
      if (thumb.size() != sizeof s.thumb + sizeof s.thumbBackground) return DM::DM_E_BADDOCUMENTFILE;
      std::memcpy(&s.thumb, thumb.data(), sizeof s.thumb);
      std::memcpy(&s.thumbBackground, thumb.data() + sizeof s.thumb, sizeof s.thumbBackground);
    }
    for (int i = 0; i < Document::kPropertyCount; ++i)
      if (key == kPropertyKeys[i]) s.properties[i] = meta.Text16(1);
  }
  // Next also stops on an error, so Done has to confirm that the rows really ran out. The version
  // is judged after the loop because rows can come in any order: with kFormat 1, a stored 0 is a
  // bad file and a 2 is a later version.
  if (!meta.Done() || format < 1) return DM::DM_E_BADDOCUMENTFILE;
  if (format > DocumentFile::kFormat) return DM::DM_E_DOCUMENTVERSION;

  // Sorting by position makes the order of the vector the page order of the document. Result
  // columns count from 0, while bound parameters count from 1.
  SqliteStatement pages(db.Handle(),
                        "SELECT id, state, width, height, dpix, dpiy, note, origin, origin_page, current, stats, original "
                        "FROM pages ORDER BY position");
  if (!pages.Ok()) return DM::DM_E_BADDOCUMENTFILE;
  while (pages.Next()) {
    PageRecord p;
    p.id = static_cast<LONG>(pages.Integer(0));
    p.state = static_cast<LONG>(pages.Integer(1));
    // The last two fields have no column in the file and start as 0.
    p.imageInfo = {static_cast<LONG>(pages.Integer(2)), static_cast<LONG>(pages.Integer(3)),
                   static_cast<LONG>(pages.Integer(4)), static_cast<LONG>(pages.Integer(5)), 0, 0};
    p.note = pages.Text16(6);
    p.originFile = pages.Text16(7);
    p.originPage = static_cast<LONG>(pages.Integer(8));
    p.image = pages.Blob(9);
    p.original = pages.Blob(11);
    std::vector<BYTE> stats = pages.Blob(10);
    if (stats.size() != sizeof p.statistics) return DM::DM_E_BADDOCUMENTFILE;
    std::memcpy(&p.statistics, stats.data(), stats.size());
    if (FAILED(PageResults::Read(db, p.id, p.results))) return DM::DM_E_BADDOCUMENTFILE;
    s.pages.push_back(std::move(p));
  }
  if (!pages.Done()) return DM::DM_E_BADDOCUMENTFILE;

  // Runs after the pages are read, because items are attached to page records that must already
  // exist.
  SqliteStatement data(db.Handle(), "SELECT owner, key, name, data FROM clientdata ORDER BY owner, seq");
  if (!data.Ok()) return DM::DM_E_BADDOCUMENTFILE;
  while (data.Next()) {
    ClientItem item{data.Text16(1), data.Text16(2), data.Blob(3)};
    long long owner = data.Integer(0);
    if (owner == 0) {
      s.clientData.push_back(std::move(item));
      continue;
    }
    auto page = std::find_if(s.pages.begin(), s.pages.end(), [&](const PageRecord& p) { return p.id == owner; });
    // An item whose owner is neither 0 nor a page in the file makes the whole file count as
    // damaged.
    if (page == s.pages.end()) return DM::DM_E_BADDOCUMENTFILE;
    page->clientData.push_back(std::move(item));
  }
  return data.Done() ? S_OK : DM::DM_E_BADDOCUMENTFILE;
}

}  // namespace

HRESULT DocumentFile::Save(DM::IDMDocument* hubDocument, const std::u16string& path) {
  Document* document = Document::From(hubDocument);
  if (!document) return E_INVALIDARG;
  if (path.empty()) return E_INVALIDARG;
  EventBatch begin;
  begin.Add("BeginSave").Set("FileName", path);
  // Raised before the lock is taken. When the save then fails, no "EndSave" follows; the caller
  // learns of it from the result.
  document->Raise(begin);

  Snapshot snapshot;
  HRESULT hr = Take(document, snapshot);
  if (SUCCEEDED(hr)) hr = Write(snapshot, tav::ToUtf8(path));
  if (FAILED(hr)) return hr;
  {
    // Reached only after the file is in place. One lock around the three changes lets other
    // threads see them together.
    std::lock_guard guard(document->Lock());
    document->SetFileName(path);
    document->SetModified(0);
    document->Pages().ClearHistory();
  }
  EventBatch end;
  end.Add("EndSave");
  document->Raise(end);
  return S_OK;
}

HRESULT DocumentFile::Open(DM::IDMDocManager* hubManager, DM::IP<DM::IDuskmere> environment, int sid,
                           const std::u16string& path, DM::IP<DM::IDMDocument>& result) {
  DocManager* manager = DocManager::From(hubManager);
  if (!manager || !environment) return E_INVALIDARG;
  std::string file = tav::ToUtf8(path);
  struct stat st {};
  // Whatever makes stat fail is reported as file not found, and so is an empty path. Something
  // that exists but isn't a regular file, such as a folder, counts as a bad document file.
  if (path.empty() || stat(file.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!S_ISREG(st.st_mode)) return DM::DM_E_BADDOCUMENTFILE;

  Snapshot snapshot;
  {
    // The inner block closes the database before pages are built.
    Sqlite db;
    if (!db.Open(file, false)) return DM::DM_E_BADDOCUMENTFILE;
    HRESULT hr = Read(db, snapshot);
    if (FAILED(hr)) return hr;
  }
  // The active page is kept as an index, found before the records are moved away below. With ids
  // 7, 9 and 4, an active id of 9 gives 1; an id of 0 or one that no page has leaves -1, no active
  // page.
  long activeIndex = -1;
  for (size_t i = 0; i < snapshot.pages.size(); ++i)
    if (snapshot.activeId && snapshot.pages[i].id == snapshot.activeId) activeIndex = static_cast<long>(i);
  std::vector<DM::IP<DM::IDMPage>> pages;
  for (PageRecord& record : snapshot.pages) {
    DM::IP<DM::IDMPage> page;
    // The pages are made before the document, so one that fails leaves no half-filled document
    // with the manager.
    HRESULT hr = Page::FromRecord(sid, std::move(record), page);
    if (FAILED(hr)) return hr;
    pages.push_back(page);
  }
  DM::IP<DM::IDMDocument> made;
  HRESULT hr = manager->Make(environment, sid, made);
  if (FAILED(hr)) return hr;
  Document* document = Document::From(made.get());
  // The event from setting the active page goes into ignored, which is never raised; listeners get
  // the events of the inserts and then "EndLoad".
  EventBatch events, ignored;
  {
    std::lock_guard guard(document->Lock());
    for (int i = 0; i < Document::kPropertyCount; ++i)
      document->SetPropertyText(static_cast<Document::Property>(i), snapshot.properties[i].c_str());
    document->SetThumbnail(snapshot.thumb, snapshot.thumbBackground);
    document->ClientData()->Replace(std::move(snapshot.clientData));
    PageList& list = document->Pages();
    for (const DM::IP<DM::IDMPage>& page : pages) list.Insert(-1, page, events);
    list.SetActive(activeIndex, ignored);
    document->SetFileName(path);
    // Has to come after the properties are set, since each SetPropertyText marks the document
    // modified.
    document->SetModified(0);
  }
  events.Add("EndLoad").Set("Document", DM::IP<IUnknown>(made.get()));
  document->Raise(events);
  result = made;
  return S_OK;
}

}  // namespace duskmere
