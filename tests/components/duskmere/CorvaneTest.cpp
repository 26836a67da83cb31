// The data container: values of every kind, vectors, maps with their iterators and the map's
// stored form, as the component service makes them.
#include <sys/stat.h>

#include "HubFixture.h"

namespace hubtest {
namespace {

// The tests get values, vectors and maps from the component service through Make and check them by
// return codes and by what can be read back. Text builds the string values that go in, and Keys
// flattens a map into a list so that order and key kind can be compared in one step. Values and
// containers are shared by reference, so several tests write through one pointer and look through
// another. The last two tests turn to the service's refusals and to the maps that events and
// parameters hand out.
class CorvaneTest : public HubTest {
 protected:
  // The smart pointer takes its own reference, so the one that came from CreateInstance is
  // released here. After a failed creation the result is empty.
  template <class T>
  IP<T> Make() {
    T* object = nullptr;
    EXPECT_EQ(components->CreateInstance(DM::CLSID_Corvane, IidOf<T>(), reinterpret_cast<void**>(&object)), S_OK);
    IP<T> held(object);
    if (object) object->Release();
    return held;
  }
  IP<DM::ICVVar> Text(const char16_t* text) {
    IP<DM::ICVVar> v = Make<DM::ICVVar>();
    v->SetAsString(text);
    return v;
  }
  // The keys of a map in walk order, as text.
  static std::vector<std::string> Keys(IP<DM::ICVC_Map>& map) {
    std::vector<std::string> keys;
    IP<DM::ICVIter> it;
    map->GetIterator(&it);
    // IsEnd reads the opposite way to its name: S_OK means the iterator stands on an entry, and
    // S_FALSE means it is at the end.
    for (; it->IsEnd() == S_OK; it->Next()) {
      IP<DM::ICVVar> key;
      EXPECT_EQ(it->GetName(&key), S_OK);
      const char* narrow = nullptr;
      LONG number = 0;
      // Narrow text is tried first, then a number, then wide text. The '#' keeps the number 5
      // apart from the text "5", but narrow and wide keys look alike in this list.
      if (SUCCEEDED(key->GetAsStringA(&narrow)))
        keys.emplace_back(narrow);
      else if (SUCCEEDED(key->GetAsLong(&number)))
        keys.push_back("#" + std::to_string(number));
      else
        keys.push_back(tav::ToUtf8(TextOf(key.get())));
    }
    return keys;
  }
};

TEST_F(CorvaneTest, ValuesHoldBytesGuidsVectorsAndFlags) {
  IP<DM::ICVVar> v = Make<DM::ICVVar>();
  const BYTE data[] = {0, 1, 2, 255};
  ASSERT_EQ(v->SetAsBinary(data, sizeof data), S_OK);
  const BYTE* read = nullptr;
  ULONG size = 0;
  ASSERT_EQ(v->GetAsBytes(&read, &size), S_OK);
  // The bytes include a zero, so the comparison goes by the returned size and not by a terminator.
  EXPECT_EQ(std::vector<BYTE>(read, read + size), std::vector<BYTE>(data, data + 4));
  LONG type = 0;
  v->GetType(&type);
  EXPECT_EQ(type, DM::CVT_BYTES);
  LONG number = 0;
  // A value of bytes is not converted to a number; asking for the wrong kind is an error.
  EXPECT_EQ(v->GetAsLong(&number), DISP_E_TYPEMISMATCH);

  ASSERT_EQ(v->SetFlags(0x80, 0), S_OK);
  ASSERT_EQ(v->SetAsGUID(DM::CLSID_Corvane), S_OK);
  const GUID* guid = nullptr;
  ASSERT_EQ(v->GetAsGUID(&guid), S_OK);
  EXPECT_EQ(*guid, DM::CLSID_Corvane);
  LONG flags = 0;
  v->GetFlags(&flags);
  EXPECT_EQ(flags, 0x80);  // the flag survives a new value

  IP<DM::ICVVector> vector = Make<DM::ICVVector>();
  ASSERT_EQ(vector->Add(Text(u"a"), 1), S_OK);
  ASSERT_EQ(v->SetAsVector(vector, 0), S_OK);
  IP<DM::ICVVector> back;
  ASSERT_EQ(v->GetAsVector(&back), S_OK);
  // The value holds the vector itself and not a copy, so the same pointer comes back.
  EXPECT_EQ(back.get(), vector.get());
  IUnknown* object = nullptr;
  ASSERT_EQ(v->GetAsObject(&object), S_OK);  // events hand vectors out as objects
  // Two interface pointers to one object may differ, so identities are compared instead of raw
  // pointers. GetAsObject hands out a reference that has to be released.
  EXPECT_EQ(Identity(object), Identity(vector.get()));
  object->Release();
  IP<DM::ICVVar> item;
  // With one item in the vector only index 0 exists; 1 is just past the end, and neither side is
  // clamped.
  EXPECT_EQ(vector->Item(1, &item, 0), DISP_E_BADINDEX);
  EXPECT_EQ(vector->Item(-1, &item, 0), DISP_E_BADINDEX);
}

TEST_F(CorvaneTest, MapKeysOfEachKindAreDistinctAndWalkInInsertionOrder) {
  IP<DM::ICVC_Map> map = Make<DM::ICVC_Map>();
  // The type of the first argument selects the kind of key: LONG for a number, a plain literal for
  // narrow text, a u literal for wide text, or a ready-made value.
  ASSERT_EQ(map->InsertAt(LONG{5}, Text(u"five"), 1, 1), S_OK);
  ASSERT_EQ(map->InsertAt("ChangeType", Text(u"narrow"), 1, 1), S_OK);
  ASSERT_EQ(map->InsertAt(u"Name", Text(u"wide"), 1, 1), S_OK);
  ASSERT_EQ(map->InsertAt(Text(u"name"), Text(u"other case"), 1, 1), S_OK);  // keys are case-sensitive
  ASSERT_EQ(map->InsertAt(LONG{2}, Text(u"two"), 1, 1), S_OK);
  // 5 stands before 2 because the walk follows insertion and does not sort.
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"#5", "ChangeType", "Name", "name", "#2"}));

  // Replacing keeps the entry's place; refusing to replace leaves the value.
  ASSERT_EQ(map->InsertAt(u"Name", Text(u"wide 2"), 1, 1), S_OK);
  // The false argument forbids replacing, so the call fails and the lookup below still finds "wide
  // 2".
  EXPECT_EQ(map->Insert(Text(u"Name"), Text(u"no"), false, true), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  IP<DM::ICVIter> it;
  IP<DM::ICVVar> value;
  ASSERT_EQ(map->Find(u"Name", &it, &value), S_OK);
  EXPECT_EQ(TextOf(value.get()), u"wide 2");
  EXPECT_EQ(map->Find(LONG{6}, &it), DISP_E_BADINDEX);
  EXPECT_EQ(map->Find("Name", &it), DISP_E_BADINDEX);  // narrow and wide text are different keys

  // The end steps back onto the last entry; an empty map has none.
  ASSERT_EQ(map->GetEnd(&it), S_OK);
  // The end position is not an entry. One step back lands on the number 2, the key inserted last.
  EXPECT_EQ(it->IsEnd(), S_FALSE);
  ASSERT_EQ(it->Prev(), S_OK);
  IP<DM::ICVVar> key;
  ASSERT_EQ(it->GetName(&key), S_OK);
  LONG last = 0;
  EXPECT_EQ(key->GetAsLong(&last), S_OK);
  EXPECT_EQ(last, 2);

  // An iterator outlives the removal of its entry.
  ASSERT_EQ(map->Find(u"Name", &it), S_OK);
  // The iterator stands on "Name" when that entry goes. It then reports the end and has no value,
  // yet Next still reaches "name", the entry that followed, so a walk can go on after a removal.
  ASSERT_EQ(map->RemoveAt(Text(u"Name")), S_OK);
  EXPECT_EQ(it->IsEnd(), S_FALSE);
  EXPECT_EQ(it->GetValue(&value), DISP_E_BADINDEX);
  ASSERT_EQ(it->Next(), S_OK);
  ASSERT_EQ(it->GetName(&key), S_OK);
  EXPECT_EQ(TextOf(key.get()), u"name");
  EXPECT_EQ(map->Remove(Text(u"Name")), DISP_E_BADINDEX);

  ASSERT_EQ(map->RemoveAll(), S_OK);
  // Starting at -1 shows that Count really wrote the zero.
  LONG count = -1;
  map->Count(&count);
  EXPECT_EQ(count, 0);
  // S_FALSE is still a success code, so a caller that tests only for failure won't notice that the
  // map is empty.
  EXPECT_EQ(map->CreateIterator(&it), S_FALSE);
  EXPECT_EQ(it->IsEnd(), S_FALSE);
  EXPECT_EQ(it->Prev(), S_FALSE);
}

TEST_F(CorvaneTest, StoredFormRoundTripsAndRefusesDamage) {
  IP<DM::ICVC_Map> map = Make<DM::ICVC_Map>();
  IP<DM::ICVVar> bytes = Make<DM::ICVVar>();
  const BYTE raw[] = {9, 8, 7};
  bytes->SetAsBytes(raw, 3);
  IP<DM::ICVVector> vector = Make<DM::ICVVector>();
  IP<DM::ICVVar> one = Make<DM::ICVVar>(), holder = Make<DM::ICVVar>(), object = Make<DM::ICVVar>();
  one->SetAsDouble(1.5);
  vector->Add(one, 1);
  holder->SetAsVector(vector, 0);
  // The same vector goes in twice, once as a vector and once as a plain object. Only the first is
  // written, so "vec" comes back and "obj" does not.
  object->SetAsObject(vector.get());
  map->InsertAt(LONG{0}, Text(u"zero \u00e9"), 1, 1);
  map->InsertAt(u"bin", bytes, 1, 1);
  map->InsertAt("vec", holder, 1, 1);
  map->InsertAt("obj", object, 1, 1);  // objects are not stored

  IP<DM::IDMClientDataMap> form;
  // Saving and loading belong to another interface of the same map object, which is reached
  // through IUnknown.
  form = static_cast<IUnknown*>(map.get());
  ASSERT_TRUE(form);
  IP<DM::ICVVar> stored;
  ASSERT_EQ(form->Save(&stored), S_OK);
  const BYTE* data = nullptr;
  ULONG size = 0;
  ASSERT_EQ(stored->GetAsBytes(&data, &size), S_OK);
  // The bytes belong to the stored value, and data is pointed elsewhere later, so the test keeps
  // its own copy to load and to damage.
  std::vector<BYTE> copy(data, data + size);
  EXPECT_EQ(std::string(copy.begin(), copy.begin() + 4), "CVM1");

  IP<DM::ICVC_Map> loaded = Make<DM::ICVC_Map>();
  IP<DM::IDMClientDataMap> loadedForm;
  loadedForm = static_cast<IUnknown*>(loaded.get());
  ASSERT_EQ(loadedForm->Load(copy.data(), static_cast<ULONG>(copy.size())), S_OK);
  // Kinds of key survive as well as order: the lookups below use a number, wide text and narrow
  // text, as the insertions did.
  EXPECT_EQ(Keys(loaded), (std::vector<std::string>{"#0", "bin", "vec"}));
  IP<DM::ICVVar> value;
  IP<DM::ICVIter> it;
  ASSERT_EQ(loaded->Find(LONG{0}, &it, &value), S_OK);
  EXPECT_EQ(TextOf(value.get()), u"zero \u00e9");
  ASSERT_EQ(loaded->Find(u"bin", &it, &value), S_OK);
  ASSERT_EQ(value->GetAsBytes(&data, &size), S_OK);
  EXPECT_EQ(std::vector<BYTE>(data, data + size), std::vector<BYTE>(raw, raw + 3));
  ASSERT_EQ(loaded->Find("vec", &it, &value), S_OK);
  IP<DM::ICVVector> back;
  ASSERT_EQ(value->GetAsVector(&back), S_OK);
  ASSERT_EQ(back->Item(0, &value, 0), S_OK);
  double d = 0;
  value->GetAsDouble(&d);
  // 1.5 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(d, 1.5);

  // A cut, a changed tag or trailing bytes change nothing.
  IP<DM::ICVC_Map> target = Make<DM::ICVC_Map>();
  IP<DM::IDMClientDataMap> targetForm;
  targetForm = static_cast<IUnknown*>(target.get());
  // The three variants lack the last byte, begin with "XVM1", or carry one extra zero byte.
  std::vector<BYTE> cut(copy.begin(), copy.end() - 1), tagged = copy, longer = copy;
  tagged[0] = 'X';
  longer.push_back(0);
  for (const auto& bad : {cut, tagged, longer}) {
    EXPECT_EQ(targetForm->Load(bad.data(), static_cast<ULONG>(bad.size())), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    LONG count = -1;
    target->GetCount(&count);
    // One target serves all three loads, so an entry left behind by a partly read form would show
    // up in the count.
    EXPECT_EQ(count, 0);
  }
}

TEST_F(CorvaneTest, ServiceMakesEnvironmentsManagersAndRefusesUnknownFaces) {
  DM::IDuskmere* other = nullptr;
  ASSERT_EQ(components->CreateInstance(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&other)), S_OK);
  // Each creation gives a new environment and not the one the fixture already holds.
  EXPECT_NE(Identity(other), Identity(environment.get()));
  other->Release();
  // The pointer starts as a non-null marker, which makes it visible that a refused request sets it
  // to null.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(components->CreateInstance(DM::CLSID_DMDocManager, DM::IID_IDuskmere, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(components->CreateInstance(DM::CLSID_Corvane, IidOf<DM::IDMPage>(), &p), E_NOINTERFACE);
}

TEST_F(CorvaneTest, EventsAndParametersHandOutAllTheirValuesAsAMap) {
  IP<DM::IDMEventManager> events;
  environment->GetEventManager(&events);
  IP<DM::_IDMEvent> event;
  ASSERT_EQ(events->CreateEvent("DocMan", "X", &event), S_OK);
  IP<DM::ICVVar> v;
  // Asking for write access adds a parameter that is not there yet and hands out the value the
  // event keeps, so setting v fills the event.
  event->GetParamForWrite("Index", &v);
  v->SetAsLong(3);
  event->GetParamForWrite("Name", &v);
  v->SetAsString(u"n");
  IP<DM::ICVC_Map> values;
  ASSERT_EQ(event->GetParams(&values), S_OK);
  EXPECT_EQ(Keys(values), (std::vector<std::string>{"Index", "Name"}));
  // The iterator may be null when only the value is wanted.
  ASSERT_EQ(values->Find("Index", nullptr, &v), S_OK);
  // Writing 4 through the map's value changes what the event returns, 3 before and 4 after,
  // because the map shares the values.
  v->SetAsLong(4);  // the event's own value
  ASSERT_EQ(event->GetParam("Index", &v), S_OK);
  LONG n = 0;
  v->GetAsLong(&n);
  EXPECT_EQ(n, 4);

  IP<DM::IParams> params;
  environment->GetParams(&params);
  ASSERT_EQ(params->AddParam("cwfpf", LONG{32}), S_OK);
  ASSERT_EQ(params->AddParam("keepsid", true), S_OK);
  bool keep = false;
  ASSERT_EQ(params->GetBool("keepsid", &keep), S_OK);
  EXPECT_TRUE(keep);
  ASSERT_EQ(params->SetParamFlags("cwfpf", 0x80, 0), S_OK);
  ASSERT_EQ(params->GetParamMap(&values), S_OK);
  EXPECT_EQ(Keys(values), (std::vector<std::string>{"cwfpf", "keepsid"}));
  // Flags can be set only on a parameter that exists; an unknown name is an error.
  EXPECT_EQ(params->SetParamFlags("none", 0x80, 0), DM::DM_E_PARAMNOTFOUND);
}

}  // namespace
}  // namespace hubtest
