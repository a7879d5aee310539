// Message texts as a front end shows them. The program's message texts keep the line breaks
// they were written with ("\r\n"); every front end shows them through this one function.
#pragma once

#include <string>
#include <string_view>

namespace sundrel {

// `text` with every "\r\n", and every lone "\r", turned into "\n".
std::string MessageDisplayText(std::string_view text);

}  // namespace sundrel
