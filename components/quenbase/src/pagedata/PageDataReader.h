// ReadPageData: the engine-page data of an image handle, for the readers of its records.
#pragma once

#include "EngineHandles.h"
#include "PageData.h"

namespace quenbase {

// Runs read(data) on the data of an engine image; API_PARAMETER_ERR for an unknown handle.
template <class Read>
RECERR ReadPageData(HIMG img, Read&& read) {
  auto image = EngineHandles::Images().Find(img);
  return image ? read(*image->Data()) : API_PARAMETER_ERR;
}

}  // namespace quenbase
