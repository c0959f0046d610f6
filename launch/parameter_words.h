#pragma once
// The words of a parameter text, as the Windows command line reads an unquoted one.

#include <string>
#include <string_view>
#include <vector>

namespace nuvro {

// The words of text, split at runs of spaces and tabs, and at nothing else. Quotes stay
// literal characters of their words (a quoted path with a blank in it is two words, quotes
// included), as do backslashes and shell characters; no shell ever sees them.
std::vector<std::string> SplitParameterText(std::string_view text);

} // namespace nuvro
