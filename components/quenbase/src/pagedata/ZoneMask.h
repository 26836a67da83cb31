// Zones-only recognition: with the session's page description kDescriptionZonesOnly and
// zones set on the image, everything of picture (the recogniser's private copy) outside
// the zones is whitened.
#pragma once

#include "EngineImage.h"

namespace quenbase {

void MaskToZones(int sid, const EngineImage& image, PIX* picture);

}  // namespace quenbase
