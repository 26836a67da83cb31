// The hub's document file: a saved document opens as a new hub document with the same
// content; damaged, foreign and later files change nothing; the save is all or nothing.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "DocumentFile.h"
#include "FakeEngine.h"
#include "HubFixture.h"
#include "Page.h"

namespace hubtest {
namespace {

// Drives DocumentFile::Save and Open on files in the fixture's temporary folder and judges them by
// result code, by content read back and by events. The first test fills a document, saves it and
// compares it with a second document opened from the file; the second hands Open files it has to
// refuse; the third makes a save fail and looks at what is left. The first two empty the recorder
// before the step they watch, so that earlier edits do not count.
class HubFile : public HubTest {
 protected:
  std::u16string Path(const char* name) { return tempFolder + tav::ToUtf16(name); }
  static bool Exists(const std::u16string& path) { return access(tav::ToUtf8(path).c_str(), F_OK) == 0; }
  // The result code is checked here, so a caller needs to look only at the pointer, which stays
  // empty when Open hands out nothing. The 11 is the session id for the opened document; the first
  // test reads it back.
  IP<DM::IDMDocument> Open(const std::u16string& path, HRESULT expected = S_OK) {
    IP<DM::IDMDocument> opened;
    EXPECT_EQ(duskmere::DocumentFile::Open(manager, environment, 11, path, opened), expected);
    return opened;
  }
  // As a member it exists before SetUp runs and outlasts TearDown, in which the manager is
  // released.
  FakeEngine engine;
};

TEST_F(HubFile, SavedDocumentsOpenAsNewDocumentsWithTheirContent) {
  // Declared first and so destroyed last: the test's references to documents and pages go before
  // the settings collection is deleted and the engine quits.
  EngineSession session;
  IP<DM::IDMDocument> document = NewDocument(environment, session.id);
  document->SetTitle(u"Letters");
  IP<DM::IDMDocProperties> properties;
  document->GetDocProperties(&properties);
  properties->SetKeywords(u"a, b");
  DM::DMThumbInfo thumb{32, 32, 72, 72, 96, 0x3103};
  document->SetThumbnailImgInfo(&thumb, 0x123456);
  IP<DM::IDMClientDatas> datas;
  IP<DM::IDMClientData> item;
  document->GetClientDatas(&datas);
  datas->Add(u"TAVRGD", u"ENGINE", &item);
  // The length 8 covers the letters without the closing zero, so the read further down builds its
  // string from the count returned.
  item->Write("settings", 8, nullptr);
  // Nothing is written to this item. It still has to be stored, because the opened document is
  // expected to count two.
  datas->Add(u"TAVRGD", u"BINARY", &item);

  IP<DM::IDMPages> pages = PagesOf(document);
  IP<DM::IDMPage> page;
  // A width of 0 stands for a page without an image. The same vector serves after reopening, where
  // such a page must give a null handle.
  std::vector<LONG> widths{100, 0, 300};
  for (LONG w : widths) pages->InsertImage(-1, w ? NewImage(w) : nullptr, &page, nullptr);
  pages->Item(1, &page);
  page->SetNote(u"second \u00fc");
  page->ChangeState(DM::DM_PS_BOOKMARKED, 0);
  page->GetClientDatas(&datas);
  datas->Add(u"TAVRPD", u"STRING", &item);
  item->Write("p", 1, nullptr);
  duskmere::Page::From(page.get())->SetOrigin(u"/scans/in.tif", 4);
  DM::DMStatisticsData stats{};
  stats.words = 12;
  duskmere::Page::From(page.get())->SetStatistics(stats);
  document->SetActivePageIndex(2, 0);
  // Drops the events of the filling steps, leaving just those of the save to be counted.
  recorder.Take();

  std::u16string path = Path("saved.tdoc");
  ASSERT_EQ(duskmere::DocumentFile::Save(document.get(), path), S_OK);
  EXPECT_FALSE(Exists(path + u".tmp"));
  std::vector<Seen> seen = recorder.Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "BeginSave");
  EXPECT_EQ(tav::ToUtf16(std::get<std::string>(seen[0].values.at("FileName"))), path);
  EXPECT_EQ(seen[1].name, "EndSave");
  // Both start at 1, so a call that writes nothing cannot pass for the expected 0. A successful
  // save clears the modified mark and the undo history.
  LONG modified = 1, undo = 1;
  document->GetModified(&modified);
  EXPECT_EQ(modified, 0);
  pages->UndoCount(&undo, 0);
  EXPECT_EQ(undo, 0);
  IP<DM::ICVVar> text;
  document->GetFileName(&text, 0);
  EXPECT_EQ(TextOf(text.get()), path);

  IP<DM::IDMDocument> opened = Open(path);
  ASSERT_TRUE(opened);
  EXPECT_NE(Identity(opened.get()), Identity(document.get()));
  seen = recorder.Take();
  // Three pages and the end of loading make four events. The note, the bookmark and the active
  // page are restored without a PSChanged or ActPChanged of their own.
  ASSERT_EQ(seen.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[static_cast<size_t>(i)].name, "NewPage");
    EXPECT_EQ(seen[static_cast<size_t>(i)].Long("Index"), i);
  }
  EXPECT_EQ(seen[3].name, "EndLoad");
  EXPECT_EQ(std::get<IUnknown*>(seen[3].values.at("Document")), Identity(opened.get()));

  int sid = 0;
  opened->GetSessionId(&sid);
  EXPECT_EQ(sid, 11);
  opened->GetTitle(&text);
  EXPECT_EQ(TextOf(text.get()), u"Letters");
  opened->GetDocProperties(&properties);
  properties->GetKeywords(&text);
  EXPECT_EQ(TextOf(text.get()), u"a, b");
  DM::DMThumbInfo back{};
  OLE_COLOR color = 0;
  opened->GetThumbnailImgInfo(&back, &color);
  EXPECT_EQ(back.BytesPerLine, 96);
  EXPECT_EQ(color, 0x123456u);
  opened->GetFileName(&text, 0);
  EXPECT_EQ(TextOf(text.get()), path);
  opened->GetModified(&modified);
  EXPECT_EQ(modified, 0);
  opened->GetClientDatas(&datas);
  ASSERT_EQ(datas->Get(u"TAVRGD", u"ENGINE", &item), S_OK);
  char buffer[16] = {};
  ULONG read = 0;
  item->Read(buffer, sizeof buffer, &read);
  EXPECT_EQ(std::string(buffer, read), "settings");
  LONG count = 0;
  datas->Count(u"TAVRGD", &count);
  EXPECT_EQ(count, 2);

  IP<DM::IDMPages> reopened = PagesOf(opened);
  std::vector<LONG> ids = IdsOf(reopened), oldIds = IdsOf(pages);
  ASSERT_EQ(ids.size(), 3u);
  for (LONG id : ids) EXPECT_EQ(std::count(oldIds.begin(), oldIds.end(), id), 0);  // both live: new ids
  LONG active = -1;
  opened->GetActivePageIndex(&active);
  EXPECT_EQ(active, 2);
  for (size_t i = 0; i < 3; ++i) {
    reopened->Item(static_cast<LONG>(i), &page);
    IP<DM::IDMKernelPage> kernel;
    page->GetKernelPage(&kernel);
    DM::HENGINEPAGE handle = nullptr;
    kernel->GetHPage(&handle);
    // The cast holds because the images come from NewImage of the fake engine, whose handles point
    // to a FakeImage.
    EXPECT_EQ(handle ? reinterpret_cast<FakeImage*>(handle)->width : 0, widths[i]);
  }
  reopened->Item(1, &page);
  LONG state = 0, origin = 0;
  page->GetState(&state);
  // Compared as a whole rather than by mask, so a stray bit such as selected or active would fail
  // too.
  EXPECT_EQ(state, DM::DM_PS_LOADED | DM::DM_PS_BOOKMARKED | DM::DM_PS_HAS_NOTE);
  page->GetNote(&text);
  EXPECT_EQ(TextOf(text.get()), u"second \u00fc");
  page->GetOrigin(&text, &origin);
  EXPECT_EQ(TextOf(text.get()), u"/scans/in.tif");
  EXPECT_EQ(origin, 4);
  EXPECT_EQ(duskmere::Page::From(page.get())->Statistics().words, 12);
  page->GetClientDatas(&datas);
  EXPECT_EQ(datas->Get(u"TAVRPD", u"STRING", &item), S_OK);
}

TEST_F(HubFile, ForeignDamagedAndLaterFilesAreRefusedAndChangeNothing) {
  EXPECT_FALSE(Open(Path("missing.tdoc"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));

  std::u16string text = Path("text.tdoc");
  // The stream is a temporary: it is flushed and closed at the end of this statement, before Open
  // reads the file.
  std::ofstream(tav::ToUtf8(text)) << "not a database at all, just some words";
  EXPECT_FALSE(Open(text, DM::DM_E_BADDOCUMENTFILE));

  std::u16string foreign = Path("foreign.tdoc");
  sqlite3* db = nullptr;
  unlink(tav::ToUtf8(foreign).c_str());
  ASSERT_EQ(sqlite3_open(tav::ToUtf8(foreign).c_str(), &db), SQLITE_OK);
  // This is a real SQLite database, so the refusal has to come from what it holds and not from its
  // format.
  sqlite3_exec(db, "CREATE TABLE people(name TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_FALSE(Open(foreign, DM::DM_E_BADDOCUMENTFILE));

  // A saved file whose format says later, or whose rows were damaged.
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMPages> pages = PagesOf(document);
  AddPages(pages, 1);
  std::u16string later = Path("later.tdoc"), damaged = Path("damaged.tdoc");
  ASSERT_EQ(duskmere::DocumentFile::Save(document.get(), later), S_OK);
  // One document saved twice gives two equal files, each of which is then altered in a single
  // respect.
  ASSERT_EQ(duskmere::DocumentFile::Save(document.get(), damaged), S_OK);
  sqlite3_open(tav::ToUtf8(later).c_str(), &db);
  sqlite3_exec(db, "UPDATE meta SET value = 2 WHERE key = 'format'", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  sqlite3_open(tav::ToUtf8(damaged).c_str(), &db);
  // A single byte replaces the stored statistics. The database itself stays valid, so Open must
  // check the size or content of what a row holds.
  sqlite3_exec(db, "UPDATE pages SET stats = x'00'", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // Drops the NewPage event of AddPages, which would otherwise spoil the check for no events at
  // all.
  recorder.Take();
  EXPECT_FALSE(Open(later, DM::DM_E_DOCUMENTVERSION));
  EXPECT_FALSE(Open(damaged, DM::DM_E_BADDOCUMENTFILE));
  EXPECT_TRUE(recorder.Take().empty());  // nothing made, nothing raised
}

TEST_F(HubFile, AFailedSaveKeepsTheDocumentAndTheOldFile) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMPages> pages = PagesOf(document);
  AddPages(pages, 2);
  std::u16string path = Path("kept.tdoc");
  ASSERT_EQ(duskmere::DocumentFile::Save(document.get(), path), S_OK);
  // Now the document has three pages and the file two, which lets the last check tell the old
  // content from the new.
  AddPages(pages, 1);
  // The parent folder does not exist, so no file can be created there.
  EXPECT_EQ(duskmere::DocumentFile::Save(document.get(), Path("no-such-folder/x.tdoc")),
            HRESULT_FROM_WIN32(ERROR_CANTWRITE));
  IP<DM::ICVVar> name;
  document->GetFileName(&name, 0);
  EXPECT_EQ(TextOf(name.get()), path);
  // A failed save must leave the document marked as changed and still named after the last file
  // that was written.
  LONG modified = 0;
  document->GetModified(&modified);
  EXPECT_EQ(modified, 1);

  // The old file still opens as it was saved.
  IP<DM::IDMDocument> opened = Open(path);
  ASSERT_TRUE(opened);
  IP<DM::IDMPages> reopened = PagesOf(opened);
  LONG count = 0;
  reopened->Count(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(duskmere::DocumentFile::Save(nullptr, path), E_INVALIDARG);
}

}  // namespace
}  // namespace hubtest
