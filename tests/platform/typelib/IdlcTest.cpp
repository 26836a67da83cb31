// idlc refuses bad IDL with "file:line: message" and a failing exit status.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Holds the raw status from pclose, where 0 means success, and the tool's standard output and
// error output in one text.
struct IdlcRun {
  int status;
  std::string output;
};

IdlcRun Idlc(const std::string& idl) {
  // Paths are put in single quotes so that the shell keeps spaces in them. Error output is merged
  // in because popen reads standard output alone. The generated files are named after the input
  // and so land in the same directory.
  const std::string command = std::string("'") + TAV_PYTHON + "' '" + TAV_IDLC + "' '" + idl + "' --header '" + idl +
                              ".h' --tlb '" + idl + ".tlb' 2>&1";
  // -1 remains if the pipe cannot be opened. The output is then empty, so the message checks fail
  // and not just the status.
  IdlcRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  // Lines longer than 511 characters arrive in pieces and are joined again by the append.
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  if (pipe) run.status = pclose(pipe);
  return run;
}

class IdlcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/idlc-test-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // The temporary stream closes at the end of its statement, so the text is on disk before idlc
  // starts. Writing the same name again replaces the earlier content.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::string dir_;
};

const char* const kHead =
    "[uuid(11111111-2222-3333-4444-555555555555), version(1.0)]\n"  // line 1
    "library L {\n";                                                  // line 2

TEST_F(IdlcTest, ErrorsNameFileAndLine) {
  struct Case {
    const char* label;
    std::string body;  // from line 3
    int line;
    const char* message;
  };
  const std::string iface = "[object, uuid(21111111-2222-3333-4444-555555555555), dual]\ninterface I : IDispatch {\n";
  const Case cases[] = {
      {"unknown type", iface + "  [id(1)] HRESULT M([in] Nonsense x);\n};\n};\n", 5, "unknown type 'Nonsense'"},
      {"missing semicolon", iface + "  [id(1)] HRESULT M()\n};\n};\n", 6, "expected ';'"},
      {"retval not last", iface + "  [id(1)] HRESULT M([out, retval] LONG* r, [in] LONG x);\n};\n};\n", 5,
       "retval must be the last parameter"},
      {"identifier used twice", iface + "  [id(1)] HRESULT A();\n  [id(1)] HRESULT B();\n};\n};\n", 6,
       "dispatch identifier 1"},
      {"forward declaration never defined", "interface Later;\n};\n", 3, "never defined"},
      {"enum value too large", "typedef enum { A = 0x100000000 } E;\n};\n", 3, "does not fit 32 bits"},
      {"missing include", "#include \"absent.idl\"\n};\n", 3, "cannot find include file 'absent.idl'"},
      {"array of texts", "typedef struct { BSTR names[2]; } R;\n};\n", 3, "array field 'names' must hold numbers"},
      {"unknown attribute", "[uuid(31111111-2222-3333-4444-555555555555), shiny] coclass C { interface IDispatch; };\n};\n",
       3, "attribute 'shiny'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Write("bad.idl", kHead + c.body);
    const IdlcRun run = Idlc(path);
    EXPECT_NE(run.status, 0);
    // Position 0 requires the output to start with the file and line, so nothing may be printed
    // before the first error. The message text may follow anywhere.
    EXPECT_EQ(run.output.find(path + ":" + std::to_string(c.line) + ": "), 0u) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

TEST_F(IdlcTest, ErrorInAnIncludedFileNamesThatFile) {
  const std::string part = Write("part.idl", "typedef struct { LONG a; Bogus b; } S;\n");
  const std::string main = Write("main.idl", std::string(kHead) + "#include \"part.idl\"\n};\n");
  const IdlcRun run = Idlc(main);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.output.find(part + ":1: unknown type 'Bogus'"), 0u) << run.output;
}

}  // namespace
