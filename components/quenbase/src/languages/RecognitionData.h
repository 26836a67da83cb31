// The recognition data of the engine's languages.
#pragma once

#include <string>

namespace quenbase {

// The data's name of a language ("deu", "chi_sim"); empty for a language without a code.
std::string RecognitionDataName(int language);
// True when the language's data file is installed.
bool RecognitionDataInstalled(int language);

}  // namespace quenbase
