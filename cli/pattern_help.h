// The placeholders of an output name pattern, as the command line explains them
// ("cut --help-patterns") and checks them (an unknown one in --pattern is warned about: it
// would stay in the names as text).
#pragma once

#include <string>
#include <vector>

namespace sundrel::cli {

std::string PatternPlaceholdersHelp();

// The bracketed words of `pattern` that are no placeholder, in the order they stand.
std::vector<std::string> UnknownPlaceholders(const std::string& pattern);

}  // namespace sundrel::cli
