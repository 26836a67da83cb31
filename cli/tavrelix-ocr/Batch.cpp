#include "Batch.h"

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "DocumentJob.h"
#include "ProgressBar.h"
#include "platform.h"

namespace ocr {

bool Batch::PrepareTargets(std::string& error) {
  if (m_options.output.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrelix-ocr-XXXXXX").string();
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

std::string Batch::Target(size_t index) const {
  const std::string suffix = m_engine.Extension().empty() ? std::string() : "." + m_engine.Extension();
  if (!m_privateFolder.empty()) return m_privateFolder + "/" + std::to_string(index) + suffix;
  if (!m_intoFolder) return m_options.output;
  return (std::filesystem::path(m_options.output) / std::filesystem::path(m_options.inputs[index]).stem()).string() +
         suffix;
}

bool Batch::CopyToStandardOutput(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::cout << in.rdbuf();
  std::cout.flush();
  return static_cast<bool>(in);
}

size_t Batch::Run() {
  std::string error;
  const size_t count = m_options.inputs.size();
  if (!PrepareTargets(error)) {
    std::fprintf(stderr, "tavrelix-ocr: %s\n", error.c_str());
    return count;
  }
  std::vector<JobResult> results(count);
  std::atomic<size_t> next{0};
  ProgressBar progress(count, !m_options.quiet);
  auto worker = [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const DocumentJob job(m_engine.Engine(), m_engine.Converter(), &m_options.settings);
    for (size_t i = next++; i < count; i = next++) {
      results[i] = job.Run(m_options.inputs[i], Target(i));
      progress.FileDone(results[i].pages);
    }
    CoUninitialize();
  };
  std::vector<std::thread> threads;
  const size_t threadCount = std::min<size_t>(m_options.jobs, count);
  for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(worker);
  for (std::thread& thread : threads) thread.join();

  size_t failed = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!results[i].ok) {
      ++failed;
      std::fprintf(stderr, "%s: %s\n", m_options.inputs[i].c_str(), results[i].error.c_str());
    } else if (!m_privateFolder.empty()) {
      CopyToStandardOutput(Target(i));
    }
  }
  if (!m_privateFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_privateFolder, ignored);
  }
  return failed;
}

}  // namespace ocr
