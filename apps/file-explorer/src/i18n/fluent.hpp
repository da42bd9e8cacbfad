#pragma once
// A small Fluent engine for the subset our catalogs use: comments, messages with single- or
// multi-line values, attributes (parsed, never formatted), placeables holding a variable, a
// string or number literal, a message reference or a select expression, and select
// expressions whose keys are plural categories, numbers or plain identifiers.
//
// The parser follows the Fluent grammar for that subset, including its indentation rules;
// an entry it cannot read becomes junk with an error naming its line, and parsing resumes at
// the next entry. Resolution reports every unresolved reference so the caller can throw the
// whole result away.
#include "i18n/i18n.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace file_explorer::i18n {

struct FluentParseError {
    size_t line = 0; // 1-based line where the broken entry starts
    std::string message;
};

namespace fluent_ast {
struct Pattern;
struct Expression;

struct VariantKey {
    bool is_number = false;
    std::string name; // identifier key
    double number = 0;
};
struct Variant {
    VariantKey key;
    bool is_default = false;
    std::shared_ptr<Pattern> value;
};
struct Expression {
    enum class Kind { String, Number, Variable, MessageRef, Select } kind = Kind::String;
    std::string text; // string value, number source text, variable or message id
    double number = 0;
    std::shared_ptr<Expression> selector; // Select only
    std::vector<Variant> variants;        // Select only
};
struct PatternElement {
    bool is_text = true;
    std::string text;
    std::shared_ptr<Expression> expression;
};
struct Pattern {
    std::vector<PatternElement> elements;
};
struct Message {
    std::string id;
    std::shared_ptr<Pattern> value; // null for a message with attributes only
    std::vector<std::pair<std::string, std::shared_ptr<Pattern>>> attributes;
    size_t line = 0;
};
} // namespace fluent_ast

// A parsed catalog: its messages in file order and the errors of the entries left out.
struct FluentResource {
    std::vector<fluent_ast::Message> messages;
    std::vector<FluentParseError> errors;
    // Section headings ("## ...") in order, each with the index of the first message after it.
    std::vector<std::pair<std::string, size_t>> sections;
};

FluentResource parse_fluent(std::string_view source);

// Arguments ordered by name; a later value under the same name replaces the earlier one.
using FluentArgs = std::map<std::string, FluentValue, std::less<>>;
FluentArgs to_fluent_args(const MessageArgs& args);

// The variables a pattern uses, in order of first use (tests compare the two catalogs).
std::vector<std::string> pattern_variables(const fluent_ast::Pattern& pattern);

// Default number text of an argument: plain decimal digits, no grouping.
std::string fluent_number_text(const FluentValue& value);

class FluentBundle {
public:
    // `language` picks the plural rules; isolation marks are never inserted.
    explicit FluentBundle(const LanguageId& language);
    ~FluentBundle();
    FluentBundle(const FluentBundle&) = delete;
    FluentBundle& operator=(const FluentBundle&) = delete;

    // Adds every message of the resource; an id already present keeps its first definition
    // and is reported in the returned list.
    std::vector<std::string> add_resource(FluentResource resource);

    bool has_message(std::string_view id) const;
    // The formatted value, or none when the message is missing, has no value, or any
    // reference in it failed to resolve (the errors are appended to `errors` when given).
    std::optional<std::string> format(std::string_view id, const FluentArgs& args,
                                      std::vector<std::string>* errors = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace file_explorer::i18n
