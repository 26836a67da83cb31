// Conversion between the registry's UTF-16 text and the UTF-8 of its file.
#pragma once

#include <string>
#include <string_view>

namespace tav::registry {

// True when text holds an unpaired surrogate, which has no exact UTF-8 form.
bool HasLoneSurrogate(std::u16string_view text);
// Exact conversions: false (out unspecified) for text with an unpaired surrogate or for
// bytes that are not UTF-8.
bool ToFileText(std::u16string_view text, std::string& out);
bool FromFileText(std::string_view text, std::u16string& out);

}  // namespace tav::registry
