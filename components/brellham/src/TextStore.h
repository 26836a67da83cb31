// A file of key=value lines (UTF-8), read whole and rewritten whole on every change. A
// change takes an exclusive lock on the store's folder, shared by every process, reads the
// file again under it, applies the change and writes a new private file beside the store
// that is then renamed over it: concurrent writers lose nothing, and the store is always
// either the old or the new one.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform.h"

namespace brellham {

class TextStore {
 public:
  // Reads the store at path; a missing file is an empty store.
  HRESULT Open(std::string path);
  bool IsOpen() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }

  std::optional<std::string> Get(const std::string& key) const;
  // Sets the value and writes the store, with what other processes wrote since it was
  // read; on a failed write the store is left as it was.
  HRESULT Set(const std::string& key, std::string value);

 private:
  static HRESULT Read(const std::string& path, std::map<std::string, std::string>& values);
  HRESULT Write(const std::map<std::string, std::string>& values) const;

  std::string m_path;
  std::map<std::string, std::string> m_values;
};

// "\" "\n" "\r" as "\\" "\n" "\r" escapes, so a value stays on one line.
std::string EscapeValue(const std::string& text);
std::string UnescapeValue(const std::string& text);

}  // namespace brellham
