// A PDF file whose pages are rendered with Poppler, each as a 1-bit picture when it is black
// and white only, 8-bit grey when it has no colours, else 32-bit RGB. Pages read one after
// another are rendered ahead on threads of their own, each with its own Poppler document, at
// most kMostAhead pages (and no more than the engine's recognition threads) beyond the last
// one read: a multi-page PDF loads on several cores while its memory stays bounded. An engine
// of one recognition thread renders on the caller's thread only.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ImageFile.h"

namespace poppler {
class document;
}

namespace quenbase {

class PdfImageFile : public ImageFile {
 public:
  // A wrong or missing password gives IMF_PASSWORD_ERR.
  static RECERR Open(const std::string& path, int mode, const std::string& password, std::shared_ptr<ImageFile>& file);
  ~PdfImageFile() override;  // waits for the pages being rendered ahead

  static constexpr int kMostAhead = 8;

 protected:
  int Count() override;
  RECERR Read(int page, int pdfDpi, PixPtr& picture, int& format) override;

 private:
  struct Rendered {
    RECERR rc = REC_OK;
    PixPtr picture;
  };

  PdfImageFile(std::unique_ptr<poppler::document> document, std::string path, std::string password, int mode);
  static Rendered Render(poppler::document& document, int page, int pdfDpi);
  // The page rendered at two dots an inch, for nothing but the state the first rendering sets up.
  static void RenderTiny(poppler::document& document, int page);
  // Starts rendering the pages after page that are not rendered or being rendered yet.
  void ReadAhead(int page, int pdfDpi);
  // A page rendered on a thread of its own, with a document no other thread uses meanwhile.
  Rendered RenderAhead(int page, int pdfDpi);

  std::unique_ptr<poppler::document> m_document;  // the caller's
  const int m_count;
  const std::string m_path, m_password;
  std::mutex m_spareLock;
  std::vector<std::unique_ptr<poppler::document>> m_spare;  // documents of finished renderings
  // Below: used under the file's lock only. Declared last, so that the renderings end first.
  int m_lastRead = -1;
  int m_aheadDpi = 0;
  std::map<int, std::future<Rendered>> m_ahead;  // pages being rendered at m_aheadDpi
};

}  // namespace quenbase
