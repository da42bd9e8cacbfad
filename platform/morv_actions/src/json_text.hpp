#pragma once
// JSON text written straight into a string, byte for byte what the JSON library writes for the
// same values as compact text (ensure_ascii off). Descriptions, schemas and payloads are
// written many times a second while other programs ask the window for resources, and building
// a library tree for each, then writing it, cost more than everything else in an answer.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace morv_actions::json_text {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void raw(std::string_view text) { out_.append(text); }

    // A JSON string; bytes that are not UTF-8 are replaced by U+FFFD, as the library does in
    // its replace mode.
    void text(std::string_view s);

    // `"name":`, with the comma before it unless it is the first member of an object. Names
    // are short ASCII words of the caller.
    void key(std::string_view name, bool first = false);

    // `[item,item,...]`, each item written by `write`.
    template <class Items, class Write> void list(const Items& items, Write write) {
        out_.push_back('[');
        bool first = true;
        for (const auto& item : items) {
            if (!first) {
                out_.push_back(',');
            }
            first = false;
            write(item);
        }
        out_.push_back(']');
    }

    void boolean(bool value) { out_.append(value ? "true" : "false"); }
    void number(long long value) { out_.append(std::to_string(value)); }
    void null() { out_.append("null"); }

    // A value of the library's tree, as its strict mode writes it: false when a text in it is
    // not UTF-8 (the library throws there), and the output is then not to be used.
    bool value(const nlohmann::json& value);

private:
    std::string& out_;
};

} // namespace morv_actions::json_text
