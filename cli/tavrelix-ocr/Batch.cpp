/*
 * Settles where each output goes before the first document is loaded, then lets a pool of threads
 * draw input indexes from one atomic counter until it passes the last input. PrepareTargets has to
 * run first, because Target, CheckTargets and InputsToRead depend on the folder state it sets.
 * Workers write only their own slot of the results, which needs no lock. After the joins the
 * calling thread alone reports failures and copies outputs, so both follow input order.
 */
#include "Batch.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "DocumentJob.h"
#include "ProgressBar.h"
#include "RecognizerWarmUp.h"
#include "platform.h"

namespace ocr {

bool Batch::PrepareTargets(std::string& error) {
  if (m_options.output.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrelix-ocr-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the folder's real name afterwards.
    if (!mkdtemp(pattern.data())) {
      error = "cannot make a private temporary folder";
      return false;
    }
    m_privateFolder = pattern;
    return true;
  }
  std::error_code ignored;
  m_intoFolder = m_options.inputs.size() > 1 || std::filesystem::is_directory(m_options.output, ignored);
  return true;
}

// In the private folder the index is the name, so index 3 with extension txt gives "3.txt" and
// equal input names cannot clash. In an output folder the input's last suffix is replaced:
// "scans/a.b.png" becomes "a.b.txt". A single output file is used exactly as written, with no
// suffix added.
std::string Batch::Target(size_t index) const {
  const std::string suffix = m_engine.Extension().empty() ? std::string() : "." + m_engine.Extension();
  if (!m_privateFolder.empty()) return m_privateFolder + "/" + std::to_string(index) + suffix;
  if (!m_intoFolder) return m_options.output;
  return (std::filesystem::path(m_options.output) / std::filesystem::path(m_options.inputs[index]).stem()).string() +
         suffix;
}

bool Batch::CheckTargets(std::string& error) const {
  if (!m_privateFolder.empty()) return true;
  std::set<std::pair<dev_t, ino_t>> inputs;
  struct stat info {};
  for (const std::string& input : m_options.inputs)
    if (stat(input.c_str(), &info) == 0) inputs.emplace(info.st_dev, info.st_ino);
  std::map<std::string, size_t> writers;
  for (size_t i = 0; i < m_options.inputs.size(); ++i) {
    const std::string target = Target(i);
    // emplace keeps the earlier entry when the target is taken, so other names the first writer:
    // x/p.png and y/p.png both lead to p.txt.
    const auto [other, added] = writers.emplace(target, i);
    if (!added) {
      error = m_options.inputs[other->second] + " and " + m_options.inputs[i] + " would both be written to " + target;
      return false;
    }
    // stat follows links, so an input reached by another path or a symbolic link is still
    // recognised; a target that does not exist yet passes.
    if (stat(target.c_str(), &info) == 0 && inputs.count({info.st_dev, info.st_ino})) {
      error = "the output " + target + " is one of the inputs";
      return false;
    }
  }
  return true;
}

bool Batch::CopyToStandardOutput(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(1 << 16);
  // The last block is usually short: read then reports failure, but gcount still holds its bytes.
  // 70000 bytes come as 65536 and 4464, and the next count of 0 ends the loop.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    const size_t size = static_cast<size_t>(in.gcount());
    if (std::fwrite(buffer.data(), 1, size, stdout) != size) return false;
  }
  return std::fflush(stdout) == 0;
}

// The division rounds down and the extra is at least one: 4 jobs give 5 workers, 32 give 36.
size_t Batch::Workers(unsigned jobs) { return jobs + std::max(1u, jobs / 8); }

size_t Batch::InputsToRead() const {
  if (!m_options.skipExisting) return m_options.inputs.size();
  size_t missing = 0;
  std::error_code failed;
  for (size_t i = 0; i < m_options.inputs.size(); ++i) missing += !std::filesystem::exists(Target(i), failed);
  return missing;
}

JobResult Batch::RunOne(const DocumentJob& job, size_t index) const {
  const std::string target = Target(index);
  std::error_code failed;
  if (m_options.skipExisting && std::filesystem::exists(target, failed)) {
    JobResult skipped;
    skipped.ok = true;
    return skipped;
  }
  return job.Run(m_options.inputs[index], target);
}

size_t Batch::Run() {
  std::string error;
  const size_t count = m_options.inputs.size();
  if (!PrepareTargets(error) || !CheckTargets(error)) {
    std::fprintf(stderr, "tavrelix-ocr: %s\n", error.c_str());
    // Nothing was read, so the whole batch counts as failed. No private folder needs removing
    // here, since CheckTargets accepts at once when there is one.
    return count;
  }
  std::vector<JobResult> results(count);
  std::atomic<size_t> next{0};
  ProgressBar progress(count, !m_options.quiet);
  const DocumentJob job(m_engine.Engine(), m_engine.Converter(), m_options.cleaning,
                        static_cast<LONG>(m_options.jobs), &m_options.settings);
  {
    // Declared before the threads, so it outlives them all. With 8 jobs and 3 inputs to read its
    // count is 3.
    const RecognizerWarmUp warmUp(m_engine.Engine(), job, std::min<size_t>(m_options.jobs, InputsToRead()));
    auto worker = [&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (size_t i = next++; i < count; i = next++) {
        results[i] = RunOne(job, i);
        progress.FileDone(results[i].pages);
      }
      CoUninitialize();
    };
    std::vector<std::thread> threads;
    const size_t threadCount = std::min(Workers(m_options.jobs), count);
    for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();
  }

  size_t failed = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!results[i].ok) {
      ++failed;
      std::fprintf(stderr, "%s: %s\n", m_options.inputs[i].c_str(), results[i].error.c_str());
    } else if (!m_privateFolder.empty() && !std::ferror(stdout) && !CopyToStandardOutput(Target(i))) {
      ++failed;
      std::fprintf(stderr, "tavrelix-ocr: standard output cannot be written: %s\n", std::strerror(errno));
    }
  }
  if (!m_privateFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_privateFolder, ignored);
  }
  return failed;
}

}  // namespace ocr
