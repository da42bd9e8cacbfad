#pragma once
// Message lookup. Until the catalogs land every message reads as its own id, which is what
// lookup falls back to for an unknown id anyway.
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::i18n {

struct MessageArg {
    std::string name;
    std::string value;
};
using MessageArgs = std::vector<MessageArg>;

inline std::string message(std::string_view id) {
    return std::string(id);
}
inline std::string message_with_args(std::string_view id, const MessageArgs&) {
    return std::string(id);
}

} // namespace file_explorer::i18n
