// A fresh folder for a test's output files, removed with everything in it afterwards,
// and the helpers the tests use to read what the writers wrote.
#pragma once

#include <string>
#include <vector>

namespace writers_test {

class OutputFolder {
 public:
  OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  // The names in the folder, sorted (hidden ones included).
  std::vector<std::string> Names() const;

 private:
  std::string m_path;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

struct ToolRun {
  int status = -1;  // exit status, -1 when the tool could not run
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs a program with arguments (no shell), collecting its output.
ToolRun RunTool(const std::vector<std::string>& arguments);

}  // namespace writers_test
