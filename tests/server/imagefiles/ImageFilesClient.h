// What the image-file tests share: an initialised engine with its ImageFiles collection
// (late bound and early bound), a folder of the test's own, and TIFF pages drawn and read
// back with Leptonica.
#pragma once

#include <leptonica/allheaders.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PagesClient.h"
#include "QuenbaseTestSupport.h"

namespace imagefiles_test {

using namespace pages_test;
using quenbase_test::OwnedPix;
using quenbase_test::Picture;

inline VARIANT Bstr(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(tav::ToUtf16(text).c_str());
  return v;
}

// Call, with the arguments cleared afterwards.
inline HRESULT Send(IDispatch* object, const OLECHAR* name, WORD kind, std::vector<VARIANT> args = {},
                   VARIANT* result = nullptr) {
  const HRESULT hr = Call(object, name, kind, args, result);
  for (VARIANT& arg : args) VariantClear(&arg);
  return hr;
}

// The object a late-bound call answered (one reference, for the caller).
inline IDispatch* DispatchOf(VARIANT& result) {
  IDispatch* object = result.vt == VT_DISPATCH ? result.pdispVal : nullptr;
  if (object) object->AddRef();
  VariantClear(&result);
  return object;
}

class ImageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CreateEngine(&engine), S_OK);
    ASSERT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(Call(engine, u"ImageFiles", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    files = DispatchOf(result);
    ASSERT_NE(files, nullptr);
    collection = Query<IImageFiles>(files, IID_IImageFiles);
    std::string pattern = (std::filesystem::temp_directory_path() /
                           ("tavrelix_imagefiles_" + std::to_string(getpid()) + "_XXXXXX"))
                              .string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    if (collection) collection->Release();
    if (files) files->Release();
    if (engine) engine->Release();
    CoUninitialize();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string File(const std::string& name) const { return (std::filesystem::path(folder) / name).string(); }

  // Adds a file by late binding: its IDispatch.
  IDispatch* Add(const std::string& path) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Send(files, u"Add", DISPATCH_METHOD, {Bstr(path)}, &result), S_OK);
    return DispatchOf(result);
  }
  // A late-bound call's long result, or the failure.
  static HRESULT GetLong(IDispatch* object, const OLECHAR* name, std::vector<VARIANT> args, LONG* value) {
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = Send(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &result);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&result, &result, 0, VT_I4);
    if (SUCCEEDED(hr)) *value = result.lVal;
    VariantClear(&result);
    return hr;
  }
  static LONG PageCount(IDispatch* file) {
    LONG count = -1;
    EXPECT_EQ(GetLong(file, u"PageCount", {}, &count), S_OK);
    return count;
  }
  // Writes a TIFF file of pages width[i] x 40 pixels (1 bit, G4 compression, 200 dpi).
  static void WriteTiff(const std::string& path, const std::vector<int>& widths, int compression = IFF_TIFF_G4) {
    for (size_t i = 0; i < widths.size(); ++i) {
      OwnedPix pix = Picture(widths[i], 40, 1, 200);
      ASSERT_EQ(pixWriteTiff(path.c_str(), pix.get(), compression, i ? "a" : "w"), 0);
    }
  }
  // The widths of the pages of a TIFF file as Leptonica reads it.
  static std::vector<int> TiffWidths(const std::string& path) {
    std::vector<int> widths;
    for (int page = 0;; ++page) {
      OwnedPix pix(pixReadTiff(path.c_str(), page));
      if (!pix) break;
      widths.push_back(pixGetWidth(pix.get()));
    }
    return widths;
  }

  // Remove with a text item.
  HRESULT RemoveName(const char* name) {
    VARIANT item = Bstr(name);
    const HRESULT hr = collection->Remove(item);
    VariantClear(&item);
    return hr;
  }

  IEngine* engine = nullptr;
  IDispatch* files = nullptr;
  IImageFiles* collection = nullptr;
  std::string folder;
};

}  // namespace imagefiles_test
