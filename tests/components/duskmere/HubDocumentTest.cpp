// Hub documents: their state, the working file, activation, events and client data.
#include <sys/stat.h>

#include "HubFixture.h"

namespace hubtest {
namespace {

using HubDocument = HubTest;

// Reports whether stat can reach the path; any failure counts as absent and leaves *mode
// untouched. The mask drops the file type bits, so the result compares directly with a value such
// as 0600.
bool Exists(const std::u16string& path, mode_t* mode = nullptr) {
  struct stat st {};
  if (stat(tav::ToUtf8(path).c_str(), &st) != 0) return false;
  if (mode) *mode = st.st_mode & 0777;
  return true;
}

TEST_F(HubDocument, KeepsItsStateAndClosesOnceWithItsWorkingFile) {
  IP<DM::IDMDocument> document = NewDocument(environment, 9);
  int sid = 0;
  document->GetSessionId(&sid);
  EXPECT_EQ(sid, 9);
  IP<DM::ICVVar> text;
  ASSERT_EQ(document->GetFileName(&text, 0), S_OK);
  EXPECT_EQ(TextOf(text.get()), u"");
  ASSERT_EQ(document->GetWorkingFileName(&text, 0), S_OK);
  // Copied out because text is reused for later answers, while the path is needed again after
  // Close.
  std::u16string working = TextOf(text.get());
  mode_t mode = 0;
  ASSERT_TRUE(Exists(working, &mode));
  // Only the owner may read or write the working file, which exists from the start although the
  // document has no file name yet.
  EXPECT_EQ(mode, 0600u);
  EXPECT_NE(working.find(u"/tdm"), std::u16string::npos);

  LONG modified = -1;
  document->GetModified(&modified);
  EXPECT_EQ(modified, 0);
  // Setting the title is enough to turn the modified flag from 0 to 1.
  ASSERT_EQ(document->SetTitle(u"Report"), S_OK);
  document->GetModified(&modified);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(document->SetModified(2), E_INVALIDARG);
  ASSERT_EQ(document->GetTitle(&text), S_OK);
  EXPECT_EQ(TextOf(text.get()), u"Report");

  IP<DM::IDMDocProperties> properties;
  ASSERT_EQ(document->GetDocProperties(&properties), S_OK);
  ASSERT_EQ(properties->SetAuthor(u"Ann"), S_OK);
  // Null is accepted as a text and reads back as an empty one.
  ASSERT_EQ(properties->SetComments(nullptr), S_OK);
  ASSERT_EQ(properties->GetAuthor(&text), S_OK);
  EXPECT_EQ(TextOf(text.get()), u"Ann");
  ASSERT_EQ(properties->GetTitle(&text), S_OK);  // the title is the first property
  EXPECT_EQ(TextOf(text.get()), u"Report");
  ASSERT_EQ(properties->GetComments(&text), S_OK);
  EXPECT_EQ(TextOf(text.get()), u"");

  // Discards what the earlier steps recorded, so that the single EndCloseDoc below can be put down
  // to the two Close calls.
  recorder.Take();
  ASSERT_EQ(document->Close(1), S_OK);
  ASSERT_EQ(document->Close(1), S_OK);  // the server closes twice
  std::vector<Seen> seen = recorder.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "EndCloseDoc");
  // Interface pointers to one object may differ, so the document is compared by its COM identity.
  EXPECT_EQ(std::get<IUnknown*>(seen[0].values.at("Document")), Identity(document.get()));
  EXPECT_FALSE(Exists(working));
  ASSERT_EQ(document->GetTitle(&text), S_OK);  // data stays readable
  EXPECT_EQ(TextOf(text.get()), u"Report");
}

TEST_F(HubDocument, ActivationFollowsTheManagersMode) {
  IP<DM::IDuskmere> second = NewEnvironment();
  Recorder& secondRecorder = ListenTo(second);
  IP<DM::IDMDocument> a = NewDocument(environment), b = NewDocument(second);
  LONG active = -1, done = -1, mode = -1;

  ASSERT_EQ(manager->GetActiveDocumentMode(&mode), S_OK);
  EXPECT_EQ(mode, 0);
  ASSERT_EQ(a->SetActive(true, &done), S_OK);
  EXPECT_EQ(done, 1);
  // The second argument is optional. The two documents belong to different environments, yet
  // activating b still deactivates a, because the mode is the manager's.
  ASSERT_EQ(b->SetActive(true, nullptr), S_OK);  // one active: a goes
  a->GetActive(&active);
  EXPECT_EQ(active, 0);
  b->GetActive(&active);
  EXPECT_EQ(active, 1);
  // The first environment hears twice, when a becomes active and when it loses that to b; the
  // second hears once, for b.
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"ActiveDocChanged", "ActiveDocChanged"}));
  EXPECT_EQ(secondRecorder.Names(), (std::vector<std::string>{"ActiveDocChanged"}));

  // Switching the mode makes a active again at once, without a SetActive call. While it holds, a
  // document cannot be made inactive, and done reports 0.
  ASSERT_EQ(manager->SetActiveDocumentMode(true), S_OK);
  a->GetActive(&active);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(a->SetActive(false, &done), E_ACCESSDENIED);
  EXPECT_EQ(done, 0);
  manager->GetActiveDocumentMode(&mode);
  EXPECT_EQ(mode, 1);
}

TEST_F(HubDocument, ThumbnailAndChangeEventsCarryTheirValues) {
  EngineSession session;
  IP<DM::IDMDocument> document = NewDocument(environment, session.id);
  EXPECT_EQ(document->SetThumbnailImgInfo(nullptr, 0), E_POINTER);
  DM::DMThumbInfo info{64, 48, 96, 96, 192, 0x3103};
  ASSERT_EQ(document->SetThumbnailImgInfo(&info, 0x00FF00), S_OK);
  DM::DMThumbInfo back{};
  OLE_COLOR color = 0;
  ASSERT_EQ(document->GetThumbnailImgInfo(&back, &color), S_OK);
  EXPECT_EQ(back.ColorFormat, 0x3103);
  EXPECT_EQ(color, 0x00FF00u);

  DM::ICVC_Map* map = nullptr;
  ASSERT_EQ(components->CreateInstance(DM::CLSID_Corvane, DM::IID_CVC_Map, reinterpret_cast<void**>(&map)), S_OK);
  IP<DM::ICVVar> kind;
  {
    DM::ICVVar* v = nullptr;
    components->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&v));
    kind = v;
    // The creation reference is dropped once the smart pointer holds its own.
    v->Release();
  }
  kind->SetAsLong(4);
  map->InsertAt("ChangeType", kind, 1, 1);
  // The entries of the map become values of the event: ChangeType 4 goes in here and is read from
  // the recorded event below.
  ASSERT_EQ(document->SendCDChangeEvent("TAVRDocument", IP<DM::ICVC_Map>(map)), S_OK);
  map->Release();

  std::vector<Seen> seen = recorder.Take();
  // Two events for three calls, since the refused null thumbnail sent none.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "ThumbImgChanged");
  EXPECT_EQ(seen[0].Long("ThumbImgWidth"), 64);
  EXPECT_EQ(seen[0].Long("ThumbImgHeight"), 48);
  EXPECT_EQ(seen[0].Long("ThumbImgBGColor"), 0x00FF00);
  EXPECT_EQ(seen[1].name, "CDChanged");
  EXPECT_EQ(seen[1].Long("ChangeType"), 4);
}

TEST_F(HubDocument, ClientDataItemsAreByteStreamsAndMaps) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMClientDatas> datas;
  ASSERT_EQ(document->GetClientDatas(&datas), S_OK);
  IP<DM::IDMClientData> item;
  // S_FALSE passes a SUCCEEDED test, so a caller has to look at the item itself to know whether it
  // was found.
  EXPECT_EQ(datas->Get(u"TAVRZT", u"000001", &item), S_FALSE);  // missing: success, no item
  EXPECT_FALSE(item);

  // Added out of numeric order, so that creation order and sorted order give different lists. The
  // item under the other key below shows that Count and the iterator keep to one key.
  for (const char16_t* name : {u"000003", u"000001", u"000002"}) ASSERT_EQ(datas->Add(u"TAVRZT", name, &item), S_OK);
  ASSERT_EQ(datas->Add(u"TAVRUD", u"000000", &item), S_OK);
  LONG count = 0;
  ASSERT_EQ(datas->Count(u"TAVRZT", &count), S_OK);
  EXPECT_EQ(count, 3);
  IP<DM::IDMClientDataIterator> it;
  ASSERT_EQ(datas->CreateIterator(u"TAVRZT", &it, 1), S_OK);
  std::vector<std::u16string> names;
  LONG done = 0;
  for (it->First(); SUCCEEDED(it->IsDone(&done)) && !done; it->Next()) {
    IP<DM::IDMClientData> current;
    IP<DM::ICVVar> key, name;
    ASSERT_EQ(it->CurrentItem(&current), S_OK);
    ASSERT_EQ(current->GetName(&key, &name), S_OK);
    names.push_back(TextOf(name.get()));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"000003", u"000001", u"000002"}));  // creation order
  EXPECT_EQ(it->CurrentItem(&item), DISP_E_BADINDEX);

  ASSERT_EQ(datas->Add(u"TAVRZT", u"000003", &item), S_OK);  // opened, not made again
  ULONG written = 0, read = 0;
  ASSERT_EQ(item->Write("abcdef", 6, &written), S_OK);
  EXPECT_EQ(written, 6u);
  ULONGLONG size = 0;
  item->GetSize(&size);
  EXPECT_EQ(size, 6u);
  // Emptying the item drops "abcdef" and the next write starts at the beginning, so the item ends
  // up with three bytes.
  ASSERT_EQ(item->SetSize(0), S_OK);
  ASSERT_EQ(item->Write("xyz", 3, &written), S_OK);
  IP<DM::IDMClientData> again;
  ASSERT_EQ(datas->Get(u"TAVRZT", u"000003", &again), S_OK);
  char buffer[8] = {};
  // Asks for eight bytes where three are stored: the call succeeds and read gives the real count.
  // The item was fetched anew, so this also shows the write reaching a second holder.
  ASSERT_EQ(again->Read(buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "xyz");
  IP<DM::ICVVar> path, working;
  ASSERT_EQ(again->GetFullPath(&path), S_OK);
  document->GetWorkingFileName(&working, 0);
  EXPECT_EQ(TextOf(path.get()), TextOf(working.get()) + u"|TAVRZT_000003");

  // Map forms: the item holds the whole map.
  DM::ICVC_Map* map = nullptr;
  components->CreateInstance(DM::CLSID_Corvane, DM::IID_CVC_Map, reinterpret_cast<void**>(&map));
  IP<DM::ICVC_Map> names0(map);
  map->Release();
  IP<DM::ICVVar> value;
  {
    DM::ICVVar* v = nullptr;
    components->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&v));
    value = v;
    v->Release();
  }
  value->SetAsString(u"dictionary");
  // The typed zero selects the number key; a bare 0 could also be taken for a null text key.
  names0->InsertAt(LONG{0}, value, 1, 1);
  ASSERT_EQ(datas->Add(u"TAVRGD", u"USERDI", &item), S_OK);
  ASSERT_EQ(item->Write(names0), S_OK);
  DM::ICVC_Map* target = nullptr;
  components->CreateInstance(DM::CLSID_Corvane, DM::IID_CVC_Map, reinterpret_cast<void**>(&target));
  DM::IDMClientDataMap* form = nullptr;
  // Read fills a map through this interface, which the map object offers besides its own. Both
  // pointers carry a reference, so both are released below.
  ASSERT_EQ(target->QueryInterface(IidOf<DM::IDMClientDataMap>(), reinterpret_cast<void**>(&form)), S_OK);
  ASSERT_EQ(datas->Get(u"TAVRGD", u"USERDI", &item), S_OK);
  ASSERT_EQ(item->Read(form), S_OK);
  ASSERT_EQ(target->Find(LONG{0}, nullptr, &value), S_OK);
  EXPECT_EQ(TextOf(value.get()), u"dictionary");
  form->Release();
  target->Release();

  IUnknown* removed = nullptr;
  // The removed item is handed out with a reference that the caller has to release.
  ASSERT_EQ(datas->Remove(u"TAVRZT", u"000001", &removed), S_OK);
  ASSERT_TRUE(removed);
  removed->Release();
  EXPECT_EQ(datas->Remove(u"TAVRZT", u"000001", nullptr), DISP_E_BADINDEX);
  datas->Count(u"TAVRZT", &count);
  // Three were added and one removed; the repeated Add of 000003 opened the existing item and did
  // not raise the count.
  EXPECT_EQ(count, 2);
}

TEST_F(HubDocument, ManagerUninitClosesTheDocumentsLeft) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMDocument> none;
  // A document cannot be created without an environment.
  EXPECT_EQ(manager->CreateDocument(IP<DM::IDuskmere>(), &none, 1), E_INVALIDARG);
  recorder.Take();
  // The test still holds the document here, so it is the manager that closes it, not the last
  // release.
  ASSERT_EQ(manager->Uninit(), S_OK);
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"EndCloseDoc"}));
}

// A new document is announced to its environment, carrying the document.
TEST_F(HubDocument, ANewDocumentIsAnnounced) {
  Recorder created(std::vector<std::pair<std::string, std::string>>{{"DocMan", "NewDoc"}});
  IP<DM::IDMEventManager> events;
  ASSERT_EQ(environment->GetEventManager(&events), S_OK);
  // Registered before the document is made, because the announcement is raised during creation.
  ASSERT_EQ(events->RegisterEventHandler("created", IP<DM::_IDMEventHandler>(&created)), S_OK);
  IP<DM::IDMDocument> document = NewDocument(environment);
  std::vector<Seen> seen = created.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "NewDoc");
  ASSERT_TRUE(seen[0].values.count("Document"));
  EXPECT_EQ(std::get<IUnknown*>(seen[0].values.at("Document")), Identity(document.get()));
  // The recorder is a local object, so the hub has to let go of it before the test returns.
  EXPECT_EQ(events->ReleaseEventHandler("created"), S_OK);
}

}  // namespace
}  // namespace hubtest
