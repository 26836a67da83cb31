// An output writer: writes the chosen pages of a document view to a file of its format.
// Write checks the page choice, writes into a temporary file beside the target and renames
// it over the target once the format is complete, so a failed conversion leaves no file.
#pragma once

#include <string>
#include <vector>

#include "DocumentView.h"
#include "OutputFile.h"
#include "WriteResult.h"
#include "WriterOptions.h"

namespace duskmere::writers {

struct WriteJob {
  const WriterOptions& options;
  std::vector<const PageView*> pages;  // the pages to write, in order (at least one)
};

class Writer {
 public:
  virtual ~Writer() = default;

  WriteResult Write(const DocumentView& document, const WriterOptions& options, const std::string& target) const;
  // Whether the pages' images are written (else a view without them will do).
  virtual bool ReadsImages() const { return false; }

 protected:
  // Writes the whole file to out (positioned at its start).
  virtual WriteResult WriteTo(OutputFile& out, const WriteJob& job) const = 0;
};

}  // namespace duskmere::writers
