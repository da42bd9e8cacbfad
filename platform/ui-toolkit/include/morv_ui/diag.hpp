#pragma once
// The toolkit's diagnostics channel: single lines for the person running the program
// (standard error).
#include <string_view>

namespace morv_ui::diag {

// Writes the text and a line feed to the diagnostics channel in one write.
void write_line(std::string_view text);

} // namespace morv_ui::diag
