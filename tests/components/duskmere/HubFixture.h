// Shared fixture of the hub-model tests: an environment with its component service, a
// document manager, and a recorder of the "DocMan" events the environment raises.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "DMPages.h"
#include "DMZones.h"
#include "Duskmere.h"
#include "Quenbase.h"

// Builds hub objects through the component's class-object function and turns the events they raise
// into plain values that a test can compare. SetUp makes a folder, an environment and, from its
// component service, a manager, and registers the recorder last. Events then reach
// Recorder::OnEvent, which copies their parameters into Seen entries that stay until a test takes
// them. TearDown shuts the manager down before the environments and then removes the folder.
// Recorders keep no real reference count, so they must outlive their registration.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

namespace hubtest {

using DM::IP;

// One recorded event: its name and its values (integers, texts as UTF-8, vectors of integers,
// objects as their IUnknown address).
struct Seen {
  std::string name;
  std::map<std::string, std::variant<LONG, std::string, std::vector<LONG>, IUnknown*>> values;
  // A missing key or a value of another type throws here, so a wrong event cannot pass as a zero.
  LONG Long(const char* key) const { return std::get<LONG>(values.at(key)); }
  std::vector<LONG> Vector(const char* key) const { return std::get<std::vector<LONG>>(values.at(key)); }
};

// Records every event of the rows it was made with.
class Recorder final : public DM::_IDMEventHandler {
 public:
  explicit Recorder(std::vector<std::pair<std::string, std::string>> rows) : m_rows(std::move(rows)) {}
  // Hands out the pointer without counting, since AddRef and Release return constants. An IP that
  // lets go of a recorder therefore never deletes it.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IidOf<DM::_IDMEventHandler>()) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // owned by the fixture
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetEventCount(int* count) override { return *count = static_cast<int>(m_rows.size()), S_OK; }
  // The names point into m_rows, which does not change after construction, so they stay valid as
  // long as the recorder. The index is not checked and must be below the count given above.
  STDMETHODIMP GetEventInfo(int index, const char** sender, const char** event, void** row) override {
    *sender = m_rows[static_cast<size_t>(index)].first.c_str();
    *event = m_rows[static_cast<size_t>(index)].second.c_str();
    *row = nullptr;
    return S_OK;
  }
  STDMETHODIMP OnEvent(IP<DM::_IDMEvent> event, const char* name, void*) override;

  // Swapping under the lock empties the list, so an event is returned by one call only. One that
  // arrives from another thread meanwhile is kept for the next call.
  std::vector<Seen> Take() {
    std::lock_guard guard(m_lock);
    std::vector<Seen> seen;
    seen.swap(m_seen);
    return seen;
  }
  // This takes the events as well: a Take after it no longer finds them.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Seen& s : Take()) names.push_back(s.name);
    return names;
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_rows;
  std::mutex m_lock;
  std::vector<Seen> m_seen;
};

// Reads the parameters without holding m_lock and locks only to append, so no call into the hub is
// made under it. A value of a type not handled below leaves no entry, and looking it up later
// throws.
inline STDMETHODIMP Recorder::OnEvent(IP<DM::_IDMEvent> event, const char* name, void*) {
  Seen seen{name, {}};
  LONG count = 0;
  event->GetParamCount(&count);
  for (LONG i = 0; i < count; ++i) {
    const char* key = nullptr;
    IP<DM::ICVVar> value;
    event->GetParamName(i, &key);
    event->GetParam(key, &value);
    LONG type = DM::CVT_EMPTY, number = 0;
    value->GetType(&type);
    if (type == DM::CVT_LONG && SUCCEEDED(value->GetAsLong(&number))) {
      seen.values[key] = number;
    } else if (type == DM::CVT_STRING) {
      const OLECHAR* text = nullptr;
      value->GetAsString(&text);
      seen.values[key] = tav::ToUtf8(text);
    } else if (type == DM::CVT_VECTOR) {
      IP<DM::ICVVector> vector;
      value->GetAsVector(&vector);
      std::vector<LONG> items;
      LONG n = 0;
      vector->Count(&n);
      for (LONG k = 0; k < n; ++k) {
        IP<DM::ICVVar> item;
        vector->Item(k, &item, 0);
        item->GetAsLong(&number);
        items.push_back(number);
      }
      seen.values[key] = items;
    } else if (type == DM::CVT_OBJECT) {
      IUnknown* object = nullptr;
      value->GetAsObject(&object);
      IUnknown* identity = nullptr;
      // One object may be reached through several interface pointers, but COM gives a single
      // address for IUnknown. That makes the stored value comparable with what Identity returns.
      if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
      seen.values[key] = identity;
      // Both references are given back at once. The stored address serves for comparison and must
      // not be called through.
      if (identity) identity->Release();
      if (object) object->Release();
    }
  }
  std::lock_guard guard(m_lock);
  m_seen.push_back(std::move(seen));
  return S_OK;
}

// The identity of an object (its IUnknown address).
inline IUnknown* Identity(IUnknown* object) {
  IUnknown* identity = nullptr;
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  if (identity) identity->Release();
  return identity;
}

// What each letter of a vector the hub gave says of itself, in the vector's order.
inline std::vector<DM::DMLetterInfo> LetterInfos(const IP<DM::ICVVector>& letters) {
  std::vector<DM::DMLetterInfo> infos;
  LONG count = 0;
  letters->Count(&count);
  for (LONG i = 0; i < count; ++i) {
    IP<DM::ICVVar> value;
    letters->Item(i, &value, 0);
    IUnknown* object = nullptr;
    value->GetAsObject(&object);
    IP<DM::IDMLetter> letter;
    letter = object;
    // Gives back the reference from GetAsObject once letter holds the object.
    object->Release();
    const DM::DMLetterInfo* info = nullptr;
    letter->GetInfo(&info);
    // Copies the structure while letter still holds its owner, so the result does not depend on
    // the letters.
    infos.push_back(*info);
  }
  return infos;
}

inline std::u16string TextOf(DM::ICVVar* value) {
  const OLECHAR* text = nullptr;
  return SUCCEEDED(value->GetAsString(&text)) && text ? std::u16string(text) : std::u16string(u"<none>");
}

class HubTest : public ::testing::Test {
 protected:
  // Only names in this list and in Rows are subscribed to. Adding one can break tests that compare
  // the complete list of events.
  static constexpr const char* kDocEvents[] = {"EndLoad", "BeginSave", "EndSave", "EndCloseDoc", "ThumbImgChanged",
                                               "PStatisticsChanged", "ActiveDocChanged", "PSChanged", "ActPChanged",
                                               "NewPage", "RemovePage", "RemovePages", "MovePages", "PImageChanged"};

  // A failed ASSERT leaves SetUp early, but TearDown still runs; that is why it tests the manager
  // and the folder name before using them.
  void SetUp() override {
    // A folder of this test's own: other test processes may run at the same time.
    std::string folder = ::testing::TempDir() + "hubtest-XXXXXX";
    // mkdtemp writes the real name over the X letters in place, so the string's own buffer is
    // passed.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    m_folder = folder;
    tempFolder = tav::ToUtf16(folder + "/");
    environment = NewEnvironment();
    ASSERT_EQ(environment->GetDLMManager(&components), S_OK);
    ASSERT_EQ(components->CreateInstance(DM::CLSID_DMDocManager, DM::IID_IDMDocManager,
                                         reinterpret_cast<void**>(&manager)),
              S_OK);
    ASSERT_EQ(manager->Init(), S_OK);
    ASSERT_EQ(manager->SetTempPath(tempFolder.c_str()), S_OK);
    Listen(environment, recorder);
  }
  void TearDown() override {
    if (manager) {
      manager->Uninit();
      manager->Release();
    }
    // The manager has gone before this, while the environments its documents were created with
    // were still running.
    for (auto& env : environments) env->Uninit();
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }

  IP<DM::IDuskmere> NewEnvironment() {
    DM::IDuskmere* hub = nullptr;
    EXPECT_EQ(DllGetClassObject(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&hub)), S_OK);
    IP<DM::IDuskmere> held(hub);
    // Drops the reference that came with the raw pointer; held and the environments list keep the
    // object alive until TearDown.
    hub->Release();
    held->Init(u"/hub/");
    environments.push_back(held);
    return held;
  }
  void Listen(IP<DM::IDuskmere>& env, Recorder& into) {
    IP<DM::IDMEventManager> events;
    ASSERT_EQ(env->GetEventManager(&events), S_OK);
    ASSERT_EQ(events->RegisterEventHandler("recorder", IP<DM::_IDMEventHandler>(&into)), S_OK);
  }
  // A started engine with a settings collection of its own, for documents whose calls
  // reach the engine (the thumbnail parameters).
  struct EngineSession {
    EngineSession() {
      EXPECT_GE(kRecInitW(u"Maker", u"Product"), 0);
      id = kRecCreateSettingsCollection(0);
      EXPECT_GT(id, 0);
    }
    ~EngineSession() {
      kRecDeleteSettingsCollection(id);
      kRecQuit();
    }
    int id = 0;
  };
  // The default 7 belongs to no settings collection made here. Documents that reach the engine
  // need an id that does, such as the one in EngineSession.
  IP<DM::IDMDocument> NewDocument(IP<DM::IDuskmere> env, int sid = 7) {
    IP<DM::IDMDocument> document;
    EXPECT_EQ(manager->CreateDocument(env, &document, sid), S_OK);
    return document;
  }
  static IP<DM::IDMPages> PagesOf(IP<DM::IDMDocument>& document) {
    IP<DM::IDMPages> pages;
    EXPECT_EQ(document->GetPages(&pages), S_OK);
    return pages;
  }
  // Adds count pages without image at the end; answers their ids.
  static std::vector<LONG> AddPages(IP<DM::IDMPages>& pages, int count) {
    std::vector<LONG> ids;
    for (int i = 0; i < count; ++i) {
      IP<DM::IDMPage> page;
      // Index -1 appends and the null image makes a page without one, so the ids come back in list
      // order.
      EXPECT_EQ(pages->InsertImage(-1, nullptr, &page, nullptr), S_OK);
      LONG id = 0;
      page->GetUniqueID(&id);
      ids.push_back(id);
    }
    return ids;
  }
  // The count and the items are read in separate calls, so no other thread may edit the list
  // meanwhile.
  static std::vector<LONG> IdsOf(IP<DM::IDMPages>& pages) {
    std::vector<LONG> ids;
    LONG count = 0;
    pages->Count(&count);
    for (LONG i = 0; i < count; ++i) {
      IP<DM::IDMPage> page;
      pages->Item(i, &page);
      LONG id = 0;
      page->GetUniqueID(&id);
      ids.push_back(id);
    }
    return ids;
  }

  std::string m_folder;
  std::u16string tempFolder;
  std::vector<IP<DM::IDuskmere>> environments;
  IP<DM::IDuskmere> environment;
  IP<DM::IDMDLMManager> components;
  // A raw pointer with one reference of its own, which TearDown gives back by hand.
  DM::IDMDocManager* manager = nullptr;
  Recorder recorder{Rows()};
  // A deque leaves its elements in place when it grows at the end, so the references from ListenTo
  // and the registered pointers stay valid.
  std::deque<Recorder> extraRecorders;  // for further environments, alive until TearDown
  Recorder& ListenTo(IP<DM::IDuskmere>& env) {
    extraRecorders.emplace_back(Rows());
    Listen(env, extraRecorders.back());
    return extraRecorders.back();
  }

  static std::vector<std::pair<std::string, std::string>> Rows() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const char* name : kDocEvents) rows.emplace_back("DocMan", name);
    rows.emplace_back("TAVRDocument", "CDChanged");
    return rows;
  }
};

}  // namespace hubtest
