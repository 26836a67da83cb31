// The image options of each settings collection: the memory image format of pixel
// exchanges and how PDF pages are rendered. A collection that never set them has the
// defaults; the last kRecQuit forgets them with the collections.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "Quenbase.h"

namespace quenbase {

struct MemoryFormat {
  int lineOrder = TOP_DOWN;
  int padding = PAD_DWORDBOUNDARY;
  int rgbOrder = COLOR_RGB;
};

struct SessionImageOptions {
  MemoryFormat memory;
  int pdfDpi = kDefaultDpi;
  std::string pdfPassword;  // UTF-8; never traced
  int stretchMode = STRETCH_AVG;  // how areas are scaled (kRecSetImgStretchMode)
};

class ImageOptions {
 public:
  static ImageOptions& Instance();

  // The options of a collection; API_INIT_ERR when the engine is stopped, API_PARAMETER_ERR
  // for a collection that does not exist.
  RECERR Get(int sid, SessionImageOptions& options) const;
  RECERR Update(int sid, const std::function<void(SessionImageOptions&)>& change);
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::map<int, SessionImageOptions> m_options;
};

}  // namespace quenbase
