// Text from outside the program (a file name, a title, a receiver's output
// line, a message read from a file) as it may go to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

// `text` with every control character (below 32, DEL, and U+0080 to U+009F
// written in UTF-8) and every byte that is not part of well-formed UTF-8
// written as \xHH, so that no such text can move the cursor, recolour or
// retitle the window or clear the screen: printable ASCII and well-formed
// UTF-8 stay as they are. The characters in `keep` (a line break, a tab)
// stay as they are too.
std::string printable(std::string_view text, std::string_view keep = {});

}  // namespace vesk
