// tavrelix-ocr: recognises image files through the Tavrelix engine, one document per file,
// several documents at once.
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Batch.h"
#include "OcrEngine.h"
#include "Options.h"
#include "ServerRegistration.h"
#include "platform.h"

namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;

int Register(bool unregister) {
  std::string error;
  if (FAILED(ocr::ServerRegistration::Register(unregister, error))) {
    std::fprintf(stderr, "tavrelix-ocr: %s\n", error.c_str());
    return kFailed;
  }
  std::fprintf(stderr, "tavrelix-ocr: the server %s\n", unregister ? "is unregistered" : "is registered");
  return kOk;
}

// The first run registers the server beside the program, and says so once.
bool EnsureRegistered() {
  if (ocr::ServerRegistration::IsRegistered()) return true;
  std::string error;
  if (FAILED(ocr::ServerRegistration::Register(false, error))) {
    std::fprintf(stderr, "tavrelix-ocr: %s\n", error.c_str());
    return false;
  }
  std::fprintf(stderr, "tavrelix-ocr: registered the server %s\n", ocr::ServerRegistration::ModulePath().c_str());
  return true;
}

int ListFormats(ocr::OcrEngine& engine) {
  std::vector<ocr::FormatInfo> formats;
  std::string error;
  if (FAILED(engine.ListFormats(formats, error))) {
    std::fprintf(stderr, "tavrelix-ocr: %s\n", error.c_str());
    return kFailed;
  }
  for (const char* shortName : {"txt", "pdf", "pdf-text", "hocr", "alto", "rtf", "csv", "tiff"})
    std::printf("%-10s %s\n", shortName, ocr::ConverterForShortName(shortName));
  std::printf("\n");
  for (const ocr::FormatInfo& format : formats)
    std::printf("%-32s .%-6s %s\n", format.name.c_str(), format.extension.c_str(), format.description.c_str());
  return kOk;
}

int Recognise(const ocr::Options& options) {
  if (!EnsureRegistered()) return kFailed;
  ocr::OcrEngine engine;
  std::string error;
  HRESULT hr = engine.Start(error);
  if (SUCCEEDED(hr) && options.listFormats) return ListFormats(engine);
  if (SUCCEEDED(hr)) hr = engine.SelectConverter(options.format, error);
  if (SUCCEEDED(hr) && !options.languages.empty()) hr = engine.SelectLanguages(options.languages, error);
  if (FAILED(hr)) {
    std::fprintf(stderr, "tavrelix-ocr: %s\n", error.c_str());
    return kFailed;
  }
  return ocr::Batch(options, engine).Run() == 0 ? kOk : kFailed;
}

// Pages are recognised on several threads of this process, each allocating and freeing
// page-sized blocks all the time. The allocator would hand those to the kernel and back
// (munmap, heap trimming), and every such unmapping interrupts all the other threads; a
// batch keeps them instead. The peak size stays the same: it is set by the pages held at once.
void KeepPageSizedBlocks() {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

// What was printed reaches standard output, or the run fails saying so.
int FlushStandardOutput(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  if (status == kOk) std::fprintf(stderr, "tavrelix-ocr: standard output cannot be written: %s\n", std::strerror(errno));
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  ocr::Options options;
  std::string error;
  if (!ocr::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tavrelix-ocr: %s\n%s", error.c_str(), ocr::kUsage);
    return kUsage;
  }
  if (options.help) {
    std::fputs(ocr::kUsage, stdout);
    return FlushStandardOutput(kOk);
  }
  if (options.version) {
    std::printf("tavrelix-ocr %s\n", TAVRELIX_VERSION_TEXT);
    return FlushStandardOutput(kOk);
  }
  if (options.registerServer || options.unregisterServer) return Register(options.unregisterServer);
  KeepPageSizedBlocks();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const int status = Recognise(options);
  CoUninitialize();
  return FlushStandardOutput(status);
}
