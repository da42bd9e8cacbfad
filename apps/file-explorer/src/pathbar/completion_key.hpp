#pragma once
// The form of a name that path completion matches typed text against and orders by: the name
// lower-cased as the window's name order lower-cases it (ICU's root lower-casing of the name as
// shown), so that a listing sorted by name is in completion order.
#include <string>
#include <string_view>

namespace file_explorer::pathbar {

// ICU's root lower-casing of UTF-8 text (the typed name).
std::string lower_case(std::string_view text);
// The key of a raw file name, made in `out`: plain ASCII lower-cased byte by byte (ICU changes
// nothing else there), any other name lower-cased as shown (lossy UTF-8).
void completion_key(std::string_view raw, std::string& out);

} // namespace file_explorer::pathbar
