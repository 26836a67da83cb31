// The method frame and the error setter, used directly as every class of the
// server uses them.
#include "../../../server/core/ErrorInfoImpl.h"
#include "../../../server/core/FuncTrace.h"
#include "ServerFixture.h"

using namespace server_test;

namespace {

// Runs the trace macros in a small routine and the error setter in two minimal classes, then
// checks the trace text and the calling thread's error information. The frame tests note the trace
// size, run the routine and read what was added. They share the log module entry with the rest of
// the program, so a test that empties it has to put the module back. The setter tests take the
// error information after a call, which also clears it for the next check.
constexpr CLSID kPlainClass = tav::MakeGuid("6C1F2B3A-4D5E-4F60-8172-93A4B5C6D7E8");
constexpr IID kPlainInterface = tav::MakeGuid("6C1F2B3A-4D5E-4F60-8172-93A4B5C6D7E9");

// A routine with the frame; `restore` is put into entry 65 after the entry
// line.
HRESULT TracedRoutine(ILogModule* restore) {
  TAV_TRACE("Frame.Routine", "Value=%i, Out=0x%x", 7, static_cast<void*>(nullptr));
  // Storing the module here means the frame began without one, while the macros below find it.
  if (restore) g_RecLogModules[morlisk::kModuleTavrelix].store(restore);
  // Records the failure and carries on: the value record and the exit line still follow.
  TAV_FAILED(E_FAIL);
  TAV_VALUE("Count", 3);
  TAV_EXIT(E_FAIL);
}

// Stand-ins for a class of the server: only the error setter is used.
template <const CLSID* clsid, const IID* iid>
class StandIn : public CErrorInfoImpl<clsid, iid> {
 public:
  // The objects live on the stack of a test, so the reference counts are constants and Release
  // destroys nothing.
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};
using ClassWithErrors = StandIn<&kPlainClass, &kPlainInterface>;
using EngineLikeClass = StandIn<&CLSID_Engine, &IID_IEngine>;

}  // namespace

TEST(Frame, WritesEntryRecordsAndExitWithTheirLocation) {
  const size_t start = TraceSize();
  EXPECT_EQ(TracedRoutine(nullptr), E_FAIL);
  const std::string lines = TraceSince(start);
  EXPECT_NE(lines.find("L6 [0]-> Frame.Routine( Value=7, Out=0x0 ); (FrameTest:"), std::string::npos) << lines;
  // The failure record prints the code as a signed decimal and the exit line prints it in hex:
  // -2147467259 is 0x80004005.
  EXPECT_NE(lines.find("S101 Frame.Routine: failed! HRESULT = -2147467259 (FrameTest:"), std::string::npos) << lines;
  EXPECT_NE(lines.find("S105 Frame.Routine: <Count = 3> (FrameTest:"), std::string::npos) << lines;
  EXPECT_NE(lines.find("L6 [0]<  Frame.Routine Return 0x80004005 (FrameTest:"), std::string::npos) << lines;
}

TEST(Frame, AModuleThatAppearsAfterTheEntryGetsRecordsButNoLines) {
  // Takes the module out so that the routine enters with none. The routine itself stores it back,
  // which restores tracing for later tests.
  ILogModule* module = g_RecLogModules[morlisk::kModuleTavrelix].exchange(nullptr);
  ASSERT_NE(module, nullptr);
  const size_t start = TraceSize();
  EXPECT_EQ(TracedRoutine(module), E_FAIL);
  const std::string lines = TraceSince(start);
  EXPECT_EQ(lines.find("Frame.Routine("), std::string::npos) << lines;
  // The exit line depends on whether the entry line was written, not on the module being there at
  // the end.
  EXPECT_EQ(lines.find("Frame.Routine Return"), std::string::npos) << lines;
  EXPECT_NE(lines.find("S101 Frame.Routine: failed! HRESULT = "), std::string::npos) << lines;
  EXPECT_NE(lines.find("S105 Frame.Routine: <Count = 3>"), std::string::npos) << lines;
}

TEST(Frame, WithTracingOffNothingIsWritten) {
  ILogModule* module = g_RecLogModules[morlisk::kModuleTavrelix].exchange(nullptr);
  const size_t start = TraceSize();
  EXPECT_EQ(TracedRoutine(nullptr), E_FAIL);
  // Restored before the check, so later tests can trace again.
  g_RecLogModules[morlisk::kModuleTavrelix].store(module);
  EXPECT_EQ(TraceSince(start), "");
}

TEST(ErrorSetter, FailuresCarryTheEngineTextAndSuccessesNothing) {
  const ClassWithErrors plain;
  // Clears what an earlier call may have left, so that the absence checked below is the setter's
  // doing.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(plain.Error(S_FALSE), S_FALSE);
  EXPECT_EQ(plain.Error(S_OK), S_OK);
  EXPECT_FALSE(TakeErrorInfo().present);

  const HRESULT notInitialized = static_cast<HRESULT>(0x8004C003u);
  EXPECT_EQ(plain.Error(notInitialized), notInitialized);
  ErrorInfoFields fields = TakeErrorInfo();
  ASSERT_TRUE(fields.present);
  EXPECT_EQ(fields.guid, kPlainInterface);
  EXPECT_EQ(fields.source, u"") << "a class without a registered ProgID has no source";
  EXPECT_EQ(fields.description, u"Engine not initialized.");

  const EngineLikeClass engine;
  // The same code as above, but this class ID has a registered ProgID, which becomes the source.
  EXPECT_EQ(engine.Error(notInitialized), notInitialized);
  fields = TakeErrorInfo();
  EXPECT_EQ(fields.guid, IID_IEngine);
  EXPECT_EQ(fields.source, u"Tavrelix.Engine.19");

  // A code the engine does not know gives an empty description.
  EXPECT_EQ(plain.Error(E_UNEXPECTED), E_UNEXPECTED);
  EXPECT_EQ(TakeErrorInfo().description, u"");
}

TEST(ErrorSetter, EngineErrorTextGivesTheTextAndOptionallyTheName) {
  BSTR name = nullptr;
  BSTR text = GetEngineErrorText(static_cast<HRESULT>(0x8004C408u), &name);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"API_MODULELOAD_ERR");
  EXPECT_EQ(std::u16string(text), EngineText(static_cast<HRESULT>(0x8004C408u)));
  SysFreeString(text);
  SysFreeString(name);

  // A non-null start value shows that the call itself writes null when the code has no name.
  name = reinterpret_cast<BSTR>(1);
  text = GetEngineErrorText(static_cast<HRESULT>(0x80001234u), &name);
  EXPECT_EQ(name, nullptr);
  ASSERT_NE(text, nullptr);
  // An unknown code gives an allocated empty string rather than null, and the caller still frees
  // it.
  EXPECT_EQ(SysStringLen(text), 0u);
  SysFreeString(text);
}
