// A PDF file whose pages are rendered with Poppler.
#pragma once

#include <memory>
#include <string>

#include "ImageFile.h"

namespace poppler {
class document;
}

namespace quenbase {

class PdfImageFile : public ImageFile {
 public:
  // A wrong or missing password gives IMF_PASSWORD_ERR.
  static RECERR Open(const std::string& path, int mode, const std::string& password, std::shared_ptr<ImageFile>& file);
  ~PdfImageFile() override;

 protected:
  int Count() override;
  RECERR Read(int page, int pdfDpi, PixPtr& picture, int& format) override;

 private:
  PdfImageFile(std::unique_ptr<poppler::document> document, int mode);

  std::unique_ptr<poppler::document> m_document;
};

}  // namespace quenbase
