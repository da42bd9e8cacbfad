#include "i18n/shown_text.hpp"

#include "i18n/fluent.hpp"
#include "i18n/system_error.hpp"

#include <unordered_map>

namespace file_explorer::i18n {

namespace {

// The English catalog's messages without variables, by their text; the first message of a
// text wins, as two messages of one English text say the same.
class EnglishIndex {
public:
    EnglishIndex() : bundle_(default_language()) {
        FluentResource resource = parse_fluent(embedded_catalog("en-US"));
        std::vector<std::string> ids;
        for (const fluent_ast::Message& m : resource.messages) {
            if (m.value && pattern_variables(*m.value).empty()) {
                ids.push_back(m.id);
            }
        }
        bundle_.add_resource(std::move(resource));
        for (std::string& id : ids) {
            if (auto text = bundle_.format(id, {}); text && !text->empty()) {
                by_text_.try_emplace(std::move(*text), std::move(id));
            }
        }
    }

    const std::string* id_of(std::string_view text) const {
        const auto it = by_text_.find(std::string(text));
        return it == by_text_.end() ? nullptr : &it->second;
    }

private:
    FluentBundle bundle_;
    std::unordered_map<std::string, std::string> by_text_;
};

const EnglishIndex& english_index() {
    static const EnglishIndex index;
    return index;
}

} // namespace

std::string shown_text(std::string_view text, const LanguageId& language) {
    if (const std::string* id = english_index().id_of(text)) {
        return format_message(language, *id, nullptr);
    }
    if (std::string system = shown_system_error(text, language); system != text) {
        return system;
    }
    // "what: why", as failures are written ("could not run the program: No such file or
    // directory", "/home/ann/x: Permission denied"): each side on its own, so a path or a name
    // stays as it is.
    if (const size_t colon = text.find(": "); colon != std::string_view::npos) {
        return shown_text(text.substr(0, colon), language) + ": " +
               shown_text(text.substr(colon + 2), language);
    }
    return std::string(text);
}

std::string shown_text(std::string_view text) {
    return shown_text(text, current_language());
}

std::string answer_text(std::string_view id, const MessageArgs& args) {
    return format_message(default_language(), id, &args);
}

} // namespace file_explorer::i18n
