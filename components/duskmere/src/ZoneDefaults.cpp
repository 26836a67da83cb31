#include "ZoneDefaults.h"

#include "Quenbase.h"

namespace duskmere {
namespace {

constexpr int kModules = 15;         // RM_AUTO .. RM_ASIAN
constexpr int kFillingMethods = 17;  // FM_DEFAULT .. FM_NO_OCR
constexpr LONG kFilterBits = 0x3F;   // digits .. FILTER_PLUS

}  // namespace

ZoneDefaults ZoneDefaults::Of(int sid) {
  ZoneDefaults defaults;
  int module = 0, filling = 0, filter = 0;
  if (kRecGetDefaultRecognitionModule(sid, &module) >= 0 && module >= 0 && module < kModules)
    defaults.m_module = LONG{1} << module;
  if (kRecGetDefaultFillingMethod(sid, &filling) >= 0 && filling >= 0 && filling < kFillingMethods)
    defaults.m_filling = LONG{1} << filling;
  if (kRecGetDefaultFilter(sid, &filter) >= 0) defaults.m_filter = filter & kFilterBits;
  return defaults;
}

void ZoneDefaults::ApplyTo(ZoneData& zone) const {
  zone.module = m_module;
  zone.filling = m_filling;
  zone.filter = m_filter;
}

}  // namespace duskmere
