// Lower-cased names for completion.
#include "pathbar/completion_key.hpp"

#include <morv_base/ascii.hpp>
#include <morv_base/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace file_explorer::pathbar {

std::string lower_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

void completion_key(std::string_view raw, std::string& out) {
    // ICU's lower-casing leaves every ASCII character but A-Z as it is, whatever surrounds it,
    // and the lower-cased form of a name is the lower-cased forms of its characters one after
    // another: a name that is plain ASCII is lower-cased byte by byte.
    out.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (static_cast<unsigned char>(raw[i]) >= 0x80) {
            out = lower_case(morv_base::lossy_utf8(raw));
            return;
        }
        out[i] = morv_base::ascii_lower(raw[i]);
    }
}

} // namespace file_explorer::pathbar
