// A started engine and a converter manager made by an environment's component service, with
// helpers to read and write property values as data-container values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CVVar.h"
#include "DMConverters.h"
#include "Quenbase.h"
#include "ValueOps.h"

// The fixture calls this entry point directly with the class id it wants, so getting the hub
// involves no registry lookup.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

namespace converters_test {

using DM::IP;

// The caller owns the returned BSTR and has to release it with SysFreeString.
inline BSTR Bstr(const char16_t* text) { return SysAllocString(text); }

// A BSTR freed at the end of the statement's scope.
class Text {
 public:
  explicit Text(const char16_t* text) : m_text(SysAllocString(text)) {}
  explicit Text(const std::string& text) : m_text(SysAllocString(tav::ToUtf16(text).c_str())) {}
  ~Text() { SysFreeString(m_text); }
  // Ownership stays with this object: a temporary passed as an argument lives until the whole call
  // has returned, and the string is gone after that.
  operator BSTR() const { return m_text; }  // NOLINT

 private:
  BSTR m_text;
};

// Tries the narrow text first and then the wide one, converted to UTF-8. A null value, a failed
// read and an empty text all give "", so an empty result does not tell them apart.
inline std::string NarrowOf(DM::ICVVar* value) {
  const char* text = nullptr;
  if (value && SUCCEEDED(value->GetAsStringA(&text)) && text) return text;
  const OLECHAR* wide = nullptr;
  return value && SUCCEEDED(value->GetAsString(&wide)) && wide ? tav::ToUtf8(wide) : std::string();
}

// The engine runs for the whole suite, while each test gets its own hub, manager and extra
// session. Settings live in the engine and not in these objects, so whatever a test changes in
// session 0 would reach the next test if TearDown did not reset it.
class ConverterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GE(kRecInitW(u"", u""), 0); }
  static void TearDownTestSuite() {
    kRecSettingDeleteUserNodes(0, 0);
    kRecQuit();
  }

  void SetUp() override {
    ASSERT_EQ(DllGetClassObject(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&m_rawHub)), S_OK);
    hub = IP<DM::IDuskmere>(m_rawHub);
    // The smart pointer holds a reference of its own, so the one handed out by the call is given
    // back here; the manager below follows the same pattern.
    m_rawHub->Release();
    IP<DM::IDMDLMManager> components;
    ASSERT_EQ(hub->GetDLMManager(&components), S_OK);
    DM::IDMConverterManager* raw = nullptr;
    ASSERT_EQ(components->CreateInstance(DM::CLSID_DMConverterManager, DM::IID_IDMConverterManager,
                                         reinterpret_cast<void**>(&raw)),
              S_OK);
    manager = IP<DM::IDMConverterManager>(raw);
    raw->Release();
    ASSERT_EQ(manager->Init(0, 0, hub), S_OK);
    // Session 0 exists without being created. Having a second one lets tests show that a value set
    // in one session does not appear in the other.
    session = kRecCreateSettingsCollection(0);
    ASSERT_GT(session, 0);
  }
  // Runs even when an assertion in SetUp failed, hence the check on hub. Session 0 returns to its
  // defaults from the root setting down, and user nodes are deleted so that copies made by one
  // test are not listed in the next. The manager is released before the hub it was initialised
  // with is shut down.
  void TearDown() override {
    kRecDeleteSettingsCollection(session);
    HSETTING root = 0;
    kRecSettingGetHandle(0, "", &root, nullptr);
    kRecSettingSetToDefault(0, root, 1);
    kRecSettingDeleteUserNodes(0, 0);
    manager.clear();
    if (hub) hub->Uninit();
    hub.clear();
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
  // the caller goes on with an empty pointer.
  IP<DM::IDMConverter> Converter(const char* name) {
    IP<DM::IDMConverter> converter;
    EXPECT_EQ(manager->GetConverter(Text(std::string(name)), &converter), S_OK) << name;
    return converter;
  }
  IP<DM::IDMConverterProperty> Property(DM::IDMConverter* converter, const char* name) {
    IP<DM::IDMConverterProperty> property;
    EXPECT_EQ(converter->GetProperty(Text(std::string(name)), &property), S_OK) << name;
    return property;
  }
  LONG Long(DM::IDMConverterProperty* property, LONG sid) {
    IP<DM::ICVVar> value;
    // Stays in place when no number could be read, so a failed read cannot pass for a real value
    // such as 0 or -1.
    LONG number = -1000;
    EXPECT_EQ(property->GetValue(sid, &value), S_OK);
    if (value) value->GetAsLong(&number);
    return number;
  }
  HRESULT SetLong(DM::IDMConverterProperty* property, LONG sid, LONG number) {
    return property->SetValue(sid, duskmere::ValueOps::Long(number));
  }
  // Lists nodes through the manager's root and asks each node for its object. GetObject hands out
  // a reference, which is released once the converter pointer has taken its own.
  std::vector<std::string> Names() {
    IP<DM::IDMNodeList> list;
    EXPECT_EQ(manager->GetRoot(0, &list), S_OK);
    LONG count = 0;
    list->GetCount(&count);
    std::vector<std::string> names;
    for (LONG i = 0; i < count; ++i) {
      IP<DM::IDMNode> node;
      IUnknown* object = nullptr;
      EXPECT_EQ(list->GetItem(i, &node, 0), S_OK);
      EXPECT_EQ(node->GetObject(&object), S_OK);
      IP<DM::IDMConverter> converter;
      converter = object;
      object->Release();
      IP<DM::ICVVar> name;
      EXPECT_EQ(converter->GetName(&name), S_OK);
      names.push_back(NarrowOf(name.get()));
    }
    return names;
  }

  IP<DM::IDuskmere> hub;
  IP<DM::IDMConverterManager> manager;
  int session = 0;

 private:
  // Receives the pointer from DllGetClassObject during SetUp. Its reference is released there, so
  // afterwards hub is the one to use.
  DM::IDuskmere* m_rawHub = nullptr;
};

}  // namespace converters_test
