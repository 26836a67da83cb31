// Runs the document jobs of all inputs on threads of the multi-threaded apartment, all
// sharing the one engine, and hands out each output in input order.
#pragma once

#include <string>
#include <vector>

#include "DocumentJob.h"
#include "OcrEngine.h"
#include "Options.h"

namespace ocr {

class Batch {
 public:
  Batch(const Options& options, const OcrEngine& engine) : m_options(options), m_engine(engine) {}

  // Processes every input; returns the number of inputs that failed. Failures are
  // printed as "FILE: error" on standard error.
  size_t Run();

 private:
  // Where input i's output goes: the -o file, a file in the -o folder, or a file of the
  // private folder whose bytes are copied to standard output afterwards.
  std::string Target(size_t index) const;
  bool PrepareTargets(std::string& error);
  // Refuses a batch, before any input is read, where two inputs would write the same output
  // or an output is one of the inputs (the same file by device and inode).
  bool CheckTargets(std::string& error) const;
  // False when standard output cannot be written (the reason in errno).
  static bool CopyToStandardOutput(const std::string& file);
  // Document workers for jobs recognitions at once: a few more than jobs, so that while jobs
  // documents are recognised the next ones load their files and the finished ones write their
  // outputs. The engine's recognition threads (jobs) still bound the recognitions; each extra
  // worker holds at most one loaded document waiting for a recogniser.
  static size_t Workers(unsigned jobs);
  // The inputs the batch will read: all, less those --skip-existing leaves.
  size_t InputsToRead() const;
  // Input i read into its target, unless --skip-existing finds the target there: the writers
  // put an output in place only whole (written under a hidden name, then renamed).
  JobResult RunOne(const DocumentJob& job, size_t index) const;

  const Options& m_options;
  const OcrEngine& m_engine;
  std::string m_privateFolder;  // for standard output
  bool m_intoFolder = false;
};

}  // namespace ocr
