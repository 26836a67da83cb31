// The hub's side of workflow information: the step classes the manager offers as the
// component service finds them, the faces of information tags, and cover sheets written
// only under names that fit the caller's buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DMWorkflow.h"
#include "HubFixture.h"
#include "workflow/WFInfoTag.h"

namespace hubtest {
namespace {

// The creator is expected to number this class 0 and the one below 13. The cover sheet test also
// uses this one as its only step.
constexpr GUID kLoadImage = tav::MakeGuid("221A7B32-9C16-4AE0-8A4F-6539B853D52C");
constexpr GUID kFormData = tav::MakeGuid("CEC57644-0BC9-4AB0-B7AE-869488C8AA5D");

class HubWorkflowInfoTest : public HubTest {
 protected:
  template <class I>
  HRESULT Make(REFCLSID clsid, IP<I>& made) {
    // Creation hands over one reference in raw. The smart pointer takes its own on assignment, so
    // the creation's reference is given back here; without that release each made object would
    // leak.
    I* raw = nullptr;
    HRESULT hr = components->CreateInstance(clsid, IidOf<I>(), reinterpret_cast<void**>(&raw));
    made = raw;
    if (raw) raw->Release();
    return hr;
  }
};

TEST_F(HubWorkflowInfoTest, TheManagerOffersTheStepClassesInTheirOrder) {
  struct Case {
    GUID component, stepClass;
    LONG number;
  };
  const std::vector<Case> cases = {
      {DM::CLSID_DMWFCreator, kLoadImage, 0},
      {DM::CLSID_DMWFCreator, kFormData, 13},
      {DM::CLSID_DMWFCreator, DM::CLSID_FilePages, -1},  // an object class, no step
  };
  for (const Case& c : cases) {
    LONG number = -1;
    EXPECT_EQ(components->QueryObject(c.component, c.stepClass, &number), S_OK);
    EXPECT_EQ(number, c.number);
  }
  // Starts at -1 so that the check after the failed query shows the refusal left the caller's
  // number alone.
  LONG number = -1;
  EXPECT_EQ(components->QueryObject(DM::CLSID_Corvane, kLoadImage, &number), E_NOINTERFACE);  // no such face
  EXPECT_EQ(number, -1);
  LONG modules = 0;
  ASSERT_EQ(components->GetModuleCount(&modules), S_OK);
  EXPECT_GE(modules, 2);
  IP<DM::ICVVector> classes;
  // Module indexes run from 0 to the count less one, so the count itself is the first index past
  // the end. Both it and -1 must be refused.
  EXPECT_EQ(components->GetModuleClasses(modules, &classes), DISP_E_BADINDEX);
  EXPECT_EQ(components->GetModuleClasses(-1, &classes), DISP_E_BADINDEX);
}

TEST_F(HubWorkflowInfoTest, TagsAnswerTheFaceOfTheirKindAndTheirClass) {
  using duskmere::workflow::WFInfoTag;
  IP<DM::IDMObject> message = WFInfoTag::Message(DM::DM_TAG_WARNING, 2, u"Step", u"A warning");
  IP<DM::IDMObject> failure = WFInfoTag::Result(E_FAIL, 1, u"Step", u"Failed");
  IP<DM::IDMObject> success = WFInfoTag::Result(S_OK, 1, u"Step", u"Done");
  ASSERT_TRUE(message && failure && success);
  IUnknown* face = nullptr;
  EXPECT_EQ(message->QueryInterface(IidOf<DM::IDMWFMessageTag>(), reinterpret_cast<void**>(&face)), S_OK);
  if (face) face->Release();
  // A successful query adds a reference, given back above. The pointer is cleared because the next
  // query must fail, and nothing may be released after it.
  face = nullptr;
  EXPECT_EQ(message->QueryInterface(IidOf<DM::IDMWFResultTag>(), reinterpret_cast<void**>(&face)), E_NOINTERFACE);
  EXPECT_EQ(failure->QueryInterface(IidOf<DM::IDMWFResultTag>(), reinterpret_cast<void**>(&face)), S_OK);
  if (face) face->Release();
  EXPECT_EQ(WFInfoTag::ClassOf(message.get()), DM::DM_TAG_WARNING);
  // A message tag keeps the class it was made with, while a result tag derives its class from the
  // HRESULT: E_FAIL gives an error, S_OK an information.
  EXPECT_EQ(WFInfoTag::ClassOf(failure.get()), DM::DM_TAG_ERROR);
  EXPECT_EQ(WFInfoTag::ClassOf(success.get()), DM::DM_TAG_INFO);
  // The odd start values show what a call wrote: activity must change from -1 to the 2 passed to
  // Message, while id must still be 7 after the refusal.
  LONG kind = 0, page = 0, activity = -1, id = 7;
  EXPECT_EQ(message->GetOrigin(&kind, &page, &activity), S_OK);
  EXPECT_EQ(activity, 2);
  EXPECT_EQ(message->GetObjectID(&id), DM::DM_E_PARAMNOTFOUND);  // concerns no object
  EXPECT_EQ(id, 7);
}

// The buffer works both ways: Save reads a wished name from it and writes back the name used. An
// empty one asks for the default, which turns "flow.twf" into "flow_cover.png" in the same folder.
TEST_F(HubWorkflowInfoTest, ACoverSheetIsWrittenOnlyUnderANameThatFitsTheBuffer) {
  IP<DM::IDMWFDescription> description;
  ASSERT_EQ(Make(DM::CLSID_DMWorkflow, description), S_OK);
  ASSERT_EQ(description->InsertStep(kLoadImage, -3, nullptr), S_OK);
  IP<DM::IDMWorkflow> file;
  ASSERT_EQ(Make(DM::CLSID_DMWorkflow, file), S_OK);
  ASSERT_EQ(file->Init(environment, 0, false), S_OK);
  const std::u16string workflow = tempFolder + u"flow.twf";
  ASSERT_EQ(file->Save(workflow.c_str(), description, nullptr, 0, true), S_OK);
  IP<DM::IDMWFBarcode> barcode;
  ASSERT_EQ(Make(DM::CLSID_DMWFCreator, barcode), S_OK);
  OLECHAR buffer[64] = {};
  EXPECT_EQ(barcode->Save(workflow.c_str(), buffer, 64), E_UNEXPECTED);  // before Init
  ASSERT_EQ(barcode->Init(environment, file, 0), S_OK);
  bool compatible = false;
  ASSERT_EQ(barcode->IsCompatible(workflow.c_str(), &compatible), S_OK);
  EXPECT_TRUE(compatible);

  // The default name does not fit 8 characters: refused, nothing written, buffer whole.
  const std::u16string cover = tempFolder + u"flow_cover.png";
  OLECHAR small[8] = {};
  EXPECT_EQ(barcode->Save(workflow.c_str(), small, 8), E_INVALIDARG);
  EXPECT_EQ(small[0], u'\0');
  // The absent file shows that the name is measured before the sheet is written.
  EXPECT_FALSE(std::filesystem::exists(tav::ToUtf8(cover)));
  // A buffer without a terminator is refused as well.
  OLECHAR unterminated[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(barcode->Save(workflow.c_str(), unterminated, 4), E_INVALIDARG);
  // A name that fits exactly, terminator included.
  std::vector<OLECHAR> exact(cover.size() + 1, u'\0');
  ASSERT_EQ(barcode->Save(workflow.c_str(), exact.data(), static_cast<ULONG>(exact.size())), S_OK);
  EXPECT_EQ(std::u16string(exact.data()), cover);
  EXPECT_TRUE(std::filesystem::exists(tav::ToUtf8(cover)));
  // A file that is no workflow has no sheet.
  const std::u16string notes = tempFolder + u"notes.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before Save
  // reads it.
  std::ofstream(tav::ToUtf8(notes)) << "no workflow\n";
  OLECHAR other[64] = {};
  EXPECT_EQ(barcode->Save(notes.c_str(), other, 64), DM::DM_E_BADWORKFLOWFILE);
}

}  // namespace
}  // namespace hubtest
