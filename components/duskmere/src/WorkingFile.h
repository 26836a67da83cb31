// A hub document's private working file: "tdm%08x.db" made in the temporary folder with
// mode 0600 (never through an existing name), removed when the document closes.
#pragma once

#include <string>

namespace duskmere {

class WorkingFile {
 public:
  // Makes the file in folder (the user's temporary folder when empty); Name() stays empty
  // when it cannot be made.
  explicit WorkingFile(const std::u16string& folder);
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;
  ~WorkingFile() { Remove(); }

  const std::u16string& Name() const { return m_name; }
  void Remove();

 private:
  std::u16string m_name;
  bool m_removed = false;
};

}  // namespace duskmere
