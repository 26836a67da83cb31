// The engine's help translation: its tables of {component number, help value} pairs
// (HELPTOPIC values for topic help, HELPCONTEXT values for context help; -1 where no help
// exists) and the translation of a component's caller code to HELPCALLER.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tav::help {

struct HelpPair {
  int32_t number;
  int32_t help;
};

inline constexpr size_t kTopicHelpCount = 86;
inline constexpr size_t kContextHelpCount = 593;
extern const HelpPair kTopicHelpMap[kTopicHelpCount];
extern const HelpPair kContextHelpMap[kContextHelpCount];

// The help value of the first pair of map holding number; -1 when none does.
inline int32_t FindHelp(const HelpPair* map, size_t count, int32_t number) {
  for (size_t i = 0; i < count; ++i)
    if (map[i].number == number) return map[i].help;
  return -1;
}

// The HELPCALLER of a component's caller code; other codes pass unchanged.
inline int32_t TranslateCaller(int32_t code) {
  switch (code) {
    case 5000: return 0;  // HLPC_WFA
    case 5001: return 1;  // HLPC_WFW
    case 100: return 2;   // HLPC_TEC
    case 101: return 3;   // HLPC_IVC
    case 102: return 4;   // HLPC_TVC
    case 103: return 5;   // HLPC_DMC
    case 104: return 6;   // HLPC_SPC
    case 5002: return 7;  // HLPC_CMC
    default: return code;
  }
}

}  // namespace tav::help
