// The engine's image operations (kRecFreeImg, kRecEncodeImgM, ...) as the hub pages' image
// hooks: installed when the first processor is made, so pages that runs load free, store
// and describe their images through the engine.
#pragma once

namespace duskmere::workflow {

class EngineHooks {
 public:
  static void Install();
};

}  // namespace duskmere::workflow
