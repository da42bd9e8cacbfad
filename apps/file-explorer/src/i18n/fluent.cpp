/*
 * Turns Fluent translation source into a FluentResource of messages, level-two comment sections
 * and per-entry errors, and formats messages held by a FluentBundle into text. parse_fluent drops
 * the carriage return of each CRLF pair, then a recursive-descent Parser walks the text with a
 * single position; a SyntaxError raised inside an entry is recorded against the entry's first
 * line, and parsing resumes at the next line that looks like an entry. Patterns are first gathered
 * as text, placeable and indentation pieces, then dedented by their smallest continuation indent.
 * FluentBundle stores messages in insertion order behind an id index; formatting walks a pattern
 * with a Scope that carries the arguments, an error list and the chain of messages being resolved,
 * and any error makes format return nullopt.
 */
#include "i18n/fluent.hpp"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>

namespace file_explorer::i18n {

using namespace fluent_ast;

namespace {

// Thrown inside the parser only; caught per entry, which then becomes junk.
struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Identifiers start with an ASCII letter (checked in parse_identifier) and continue with letters,
// digits, '-' or '_'; any non-ASCII byte ends an identifier.
bool is_ident_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '-' || c == '_';
}

// One element of a pattern before dedentation: text, a placeable, or the line break and
// indentation that precede a continuation line.
struct RawElement {
    // Text and Indent both keep their characters in text; Indent holds any newlines plus the
    // following spaces, so dedent can cut shared spaces off its end while the newlines stay.
    enum class Kind { Text, Placeable, Indent } kind;
    std::string text;
    std::shared_ptr<Expression> expression;
};

class Parser {
public:
    explicit Parser(std::string source) : src_(std::move(source)) {}

    // Entries are read one after another between runs of blank lines; an entry is pushed into res
    // only once it parses completely, so a failing entry leaves nothing behind except its error.
    FluentResource parse() {
        FluentResource res;
        while (true) {
            skip_blank_block();
            if (at_end()) {
                break;
            }
            const size_t entry_start = pos_;
            try {
                parse_entry(res);
            } catch (const SyntaxError& e) {
                res.errors.push_back({line_of(entry_start), e.what()});
                // Rewinding to the entry's start means the skip always moves at least one line
                // past it, so a failing entry can never be retried at the same place.
                pos_ = entry_start;
                skip_to_next_entry_start();
            }
        }
        return res;
    }

private:
    std::string src_;
    size_t pos_ = 0;
    // Mutable so the const line_of can build its index lazily on the first call.
    mutable std::vector<size_t> line_starts_;

    bool at_end() const { return pos_ >= src_.size(); }
    // Reading past the end yields '\0', which no grammar check accepts, so callers can test
    // characters without bounds checks.
    char cur() const { return at_end() ? '\0' : src_[pos_]; }
    char at(size_t p) const { return p < src_.size() ? src_[p] : '\0'; }
    bool at_eol(size_t p) const { return p < src_.size() && src_[p] == '\n'; }

    size_t line_of(size_t p) const {
        // Line starts are indexed once; a binary search names the line of any position.
        if (line_starts_.empty()) {
            line_starts_.push_back(0);
            for (size_t i = 0; i < src_.size(); ++i) {
                if (src_[i] == '\n') {
                    line_starts_.push_back(i + 1);
                }
            }
        }
        return static_cast<size_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), p) -
                                   line_starts_.begin());
    }

    // The message carries the line of the current position, which may lie below the entry's first
    // line that parse records alongside it.
    [[noreturn]] void fail(const std::string& what) const {
        throw SyntaxError(what + " (line " + std::to_string(line_of(pos_)) + ")");
    }

    void expect(char c) {
        if (cur() != c) {
            fail(std::string("expected '") + c + "'");
        }
        ++pos_;
    }

    // Spaces only: Fluent's blank_inline.
    size_t skip_blank_inline() {
        const size_t start = pos_;
        while (cur() == ' ') {
            ++pos_;
        }
        return pos_ - start;
    }
    // Same scan as skip_blank_inline, but it only returns where the spaces end and leaves pos_
    // where it was.
    size_t peek_blank_inline(size_t p) const {
        while (at(p) == ' ') {
            ++p;
        }
        return p;
    }
    // Spaces and line ends.
    void skip_blank() {
        while (cur() == ' ' || cur() == '\n') {
            ++pos_;
        }
    }
    // Whole blank lines; stops at the start of the first line with content.
    void skip_blank_block() {
        // A final line of only spaces leaves pos_ at the end of input, so parse's loop then stops.
        while (true) {
            const size_t p = peek_blank_inline(pos_);
            if (at_eol(p)) {
                pos_ = p + 1;
            } else if (p >= src_.size()) {
                pos_ = p;
                return;
            } else {
                return;
            }
        }
    }
    // From a line end: the number of line ends in the run of blank lines starting here and
    // the position of the first line with content (at its column 0).
    std::pair<size_t, size_t> peek_blank_block(size_t p) const {
        size_t newlines = 0;
        while (true) {
            const size_t q = peek_blank_inline(p);
            if (at_eol(q)) {
                ++newlines;
                p = q + 1;
                continue;
            }
            // Example: from the first '\n' of "\n\n  x", two line ends are counted and {2, 2}
            // comes back, column 0 of the indented line, so callers can still measure its
            // indentation; a run reaching the end of input returns the end position instead.
            return {newlines, q >= src_.size() ? q : p};
        }
    }

    void skip_to_next_entry_start() {
        // Resume at the next line that starts like an entry or a comment.
        while (!at_end()) {
            const size_t nl = src_.find('\n', pos_);
            if (nl == std::string::npos) {
                pos_ = src_.size();
                return;
            }
            pos_ = nl + 1;
            const char c = cur();
            // Letters start messages, '-' starts terms (which parse_entry then rejects) and '#'
            // starts comments; indented lines and other characters are skipped as part of the
            // broken entry.
            if (is_alpha(c) || c == '-' || c == '#') {
                return;
            }
        }
    }

    // The end of input counts as a line end, so the last entry needs no trailing newline.
    void expect_line_end() {
        if (at_end()) {
            return;
        }
        if (cur() != '\n') {
            fail("expected a line end");
        }
        ++pos_;
    }

    void parse_entry(FluentResource& res) {
        const char c = cur();
        if (c == '#') {
            parse_comment(res);
            return;
        }
        if (c == '-') {
            fail("terms are not supported");
        }
        if (!is_alpha(c)) {
            fail("expected a message id");
        }
        Message msg;
        // The line is taken before the identifier is read, so it names the line where the message
        // starts.
        msg.line = line_of(pos_);
        msg.id = parse_identifier();
        skip_blank_inline();
        expect('=');
        msg.value = maybe_pattern();
        while (true) {
            // Attributes: a line (after blank lines) whose content starts with '.'.
            const auto [nl, line_start] =
                at_eol(pos_) ? peek_blank_block(pos_) : std::pair<size_t, size_t>{0, pos_};
            // No line end at the current position, or a run of blank lines that runs to the end of
            // input, ends the attribute list.
            if (nl == 0) {
                break;
            }
            const size_t p = peek_blank_inline(line_start);
            if (at(p) != '.') {
                break;
            }
            // Jumping to the '.' skips the blank lines between attributes; after each attribute
            // pattern pos_ sits at its line end again, ready for the next round.
            pos_ = p + 1;
            std::string name = parse_identifier();
            skip_blank_inline();
            expect('=');
            auto value = maybe_pattern();
            if (!value) {
                fail("attribute without a value");
            }
            msg.attributes.emplace_back(std::move(name), std::move(value));
        }
        if (!msg.value && msg.attributes.empty()) {
            fail("message \"" + msg.id + "\" has neither value nor attributes");
        }
        // Patterns stop at a '\n' or at the end of input, so this consumes the newline that ends
        // the message's last line.
        expect_line_end();
        res.messages.push_back(std::move(msg));
    }

    // The marker is read as up to three '#'s, so "####" fails the space check. Only "## " comments
    // are kept, as sections paired with the number of messages parsed so far, which is the index
    // of the message that follows; "#" and "###" comments are read and dropped.
    void parse_comment(FluentResource& res) {
        size_t level = 0;
        while (cur() == '#' && level < 3) {
            ++pos_;
            ++level;
        }
        std::string text;
        if (cur() == ' ') {
            ++pos_;
            const size_t nl = src_.find('\n', pos_);
            const size_t end = nl == std::string::npos ? src_.size() : nl;
            text = src_.substr(pos_, end - pos_);
            pos_ = end;
        } else if (!at_end() && cur() != '\n') {
            fail("a comment needs a space after its '#' marks");
        }
        expect_line_end();
        if (level == 2) {
            res.sections.emplace_back(std::move(text), res.messages.size());
        }
    }

    // Example: "menu-open_2 = x" yields "menu-open_2" and leaves pos_ on the space before '='.
    std::string parse_identifier() {
        if (!is_alpha(cur())) {
            fail("expected an identifier");
        }
        const size_t start = pos_;
        while (is_ident_char(cur())) {
            ++pos_;
        }
        return src_.substr(start, pos_ - start);
    }

    // Indented lines whose content starts with these characters close a placeable, begin an
    // attribute, or begin a variant, so they never continue a pattern.
    static bool is_special_line_start(char c) {
        return c == '}' || c == '.' || c == '[' || c == '*';
    }

    // At column 0 of a line: does it continue the pattern above?
    bool is_value_continuation(size_t line_start) const {
        // A '{' continues the pattern even at column 0; any other content needs indentation, and a
        // line such as "  [one] x" does not continue it.
        const size_t p = peek_blank_inline(line_start);
        if (at(p) == '{') {
            return true;
        }
        if (p == line_start) {
            return false;
        }
        return p < src_.size() && !is_special_line_start(at(p));
    }

    // Text on the '=' line starts an inline pattern at its first non-space character; otherwise
    // the value is a block on the following lines. When nullptr comes back, pos_ has not moved.
    std::shared_ptr<Pattern> maybe_pattern() {
        const size_t p = peek_blank_inline(pos_);
        if (p < src_.size() && src_[p] != '\n') {
            pos_ = p;
            return parse_pattern(false);
        }
        if (!at_eol(p)) {
            return nullptr; // end of input
        }
        const auto [nl, line_start] = peek_blank_block(p);
        if (line_start < src_.size() && is_value_continuation(line_start)) {
            pos_ = line_start;
            return parse_pattern(true);
        }
        return nullptr;
    }

    // A block pattern opens with an Indent for its first line, so that line is dedented as well.
    // Example: "key =\n    a\n  b" collects Indent "    ", Text "a", Indent "\n  ", Text "b"; the
    // common indent is 2, and dedent produces "  a\nb".
    std::shared_ptr<Pattern> parse_pattern(bool block) {
        std::vector<RawElement> elements;
        size_t common_indent = SIZE_MAX;
        if (block) {
            const size_t indent = skip_blank_inline();
            elements.push_back({RawElement::Kind::Indent, std::string(indent, ' '), nullptr});
            common_indent = indent;
        }
        while (!at_end()) {
            const char c = cur();
            if (c == '\n') {
                // Blank lines inside a pattern survive as the nl newlines at the front of the
                // Indent element.
                const auto [nl, line_start] = peek_blank_block(pos_);
                if (line_start < src_.size() && is_value_continuation(line_start)) {
                    pos_ = line_start;
                    const size_t indent = skip_blank_inline();
                    common_indent = std::min(common_indent, indent);
                    elements.push_back({RawElement::Kind::Indent,
                                        std::string(nl, '\n') + std::string(indent, ' '), nullptr});
                    continue;
                }
                // pos_ stays on the '\n', which the caller then consumes or uses to look for
                // attributes and variants.
                break;
            }
            if (c == '{') {
                elements.push_back({RawElement::Kind::Placeable, {}, parse_placeable()});
                continue;
            }
            if (c == '}') {
                fail("unbalanced closing brace");
            }
            const size_t start = pos_;
            // Plain text runs up to the next brace or line end.
            while (!at_end() && cur() != '{' && cur() != '}' && cur() != '\n') {
                ++pos_;
            }
            elements.push_back({RawElement::Kind::Text, src_.substr(start, pos_ - start), nullptr});
        }
        // An inline pattern without continuation lines never sets common_indent, so nothing is
        // trimmed.
        return dedent(std::move(elements), common_indent == SIZE_MAX ? 0 : common_indent);
    }

    // Each Indent keeps its first size minus common_indent characters, so its newlines stay and
    // only the shared spaces go; emptied Indents are dropped and neighbouring text is merged.
    // Example: "\n  " with common indent 2 becomes "\n".
    static std::shared_ptr<Pattern> dedent(std::vector<RawElement> elements, size_t common_indent) {
        auto pattern = std::make_shared<Pattern>();
        auto& out = pattern->elements;
        for (auto& e : elements) {
            if (e.kind == RawElement::Kind::Placeable) {
                out.push_back({false, {}, e.expression});
                continue;
            }
            if (e.kind == RawElement::Kind::Indent) {
                e.text.resize(e.text.size() - std::min(common_indent, e.text.size()));
                if (e.text.empty()) {
                    continue;
                }
            }
            if (!out.empty() && out.back().is_text) {
                out.back().text += e.text;
            } else {
                out.push_back({true, std::move(e.text), nullptr});
            }
        }
        // Only a final text element is trimmed, so spaces or newlines just before a closing
        // placeable are kept.
        if (!out.empty() && out.back().is_text) {
            auto& t = out.back().text;
            while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) {
                t.pop_back();
            }
            if (t.empty()) {
                out.pop_back();
            }
        }
        return pattern;
    }

    // Inside braces, blanks may include line ends. A following "->" makes the expression a
    // selector, and only spaces may stand between the arrow and its line end.
    std::shared_ptr<Expression> parse_placeable() {
        expect('{');
        skip_blank();
        auto expr = parse_inline_expression();
        skip_blank();
        if (cur() == '-' && at(pos_ + 1) == '>') {
            pos_ += 2;
            if (expr->kind == Expression::Kind::MessageRef) {
                fail("a message reference cannot be a selector");
            }
            auto select = std::make_shared<Expression>();
            select->kind = Expression::Kind::Select;
            select->selector = expr;
            skip_blank_inline();
            expect_line_end();
            parse_variants(*select);
            skip_blank();
            expect('}');
            return select;
        }
        expect('}');
        return expr;
    }

    // Variants are read while the next content starts with '[' or "*["; exactly one must be marked
    // '*' as the default, which select_variant relies on.
    void parse_variants(Expression& select) {
        skip_blank();
        bool has_default = false;
        while (cur() == '[' || (cur() == '*' && at(pos_ + 1) == '[')) {
            Variant v;
            if (cur() == '*') {
                if (has_default) {
                    fail("more than one default variant");
                }
                v.is_default = true;
                has_default = true;
                ++pos_;
            }
            expect('[');
            skip_blank();
            if (is_digit(cur()) || cur() == '-') {
                const auto [text, value] = parse_number();
                v.key.is_number = true;
                // A numeric key keeps its source text as well, so a string selector such as "1"
                // can match the key [1].
                v.key.name = text;
                v.key.number = value;
            } else {
                v.key.name = parse_identifier();
            }
            skip_blank();
            expect(']');
            // The variant value may follow ']' on the same line or sit on indented lines below it.
            v.value = maybe_pattern();
            if (!v.value) {
                fail("variant without a value");
            }
            select.variants.push_back(std::move(v));
            // Each variant's pattern stops at its line end; skip_blank then reaches the next '['
            // or the closing '}'.
            expect_line_end();
            skip_blank();
        }
        if (select.variants.empty()) {
            fail("select expression without variants");
        }
        if (!has_default) {
            fail("select expression without a default variant");
        }
    }

    // An optional '-', digits, then optionally '.' with at least one digit; there is no exponent
    // form. Example: "-1.50" gives the text "-1.50" and the value -1.5.
    std::pair<std::string, double> parse_number() {
        const size_t start = pos_;
        if (cur() == '-') {
            ++pos_;
        }
        if (!is_digit(cur())) {
            fail("expected a number");
        }
        while (is_digit(cur())) {
            ++pos_;
        }
        if (cur() == '.') {
            ++pos_;
            if (!is_digit(cur())) {
                fail("expected digits after '.'");
            }
            while (is_digit(cur())) {
                ++pos_;
            }
        }
        std::string text = src_.substr(start, pos_ - start);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return {text, value};
    }

    std::shared_ptr<Expression> parse_inline_expression() {
        auto expr = std::make_shared<Expression>();
        const char c = cur();
        if (c == '"') {
            expr->kind = Expression::Kind::String;
            expr->text = parse_string_literal();
        } else if (is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) {
            expr->kind = Expression::Kind::Number;
            auto [text, value] = parse_number();
            expr->text = std::move(text);
            expr->number = value;
        } else if (c == '$') {
            ++pos_;
            expr->kind = Expression::Kind::Variable;
            expr->text = parse_identifier();
        } else if (is_alpha(c)) {
            expr->kind = Expression::Kind::MessageRef;
            expr->text = parse_identifier();
            // Only the character right after the identifier is checked, so "fn(" is rejected here.
            if (cur() == '(') {
                fail("functions are not supported");
            }
            if (cur() == '.') {
                fail("attribute references are not supported");
            }
        } else if (c == '-') {
            fail("term references are not supported");
        } else {
            fail("expected an expression");
        }
        return expr;
    }

    // UTF-8 in one to four bytes. Example: U+00E9 gives 0xC3 0xA9 (0xC0 | 233 >> 6, then 0x80 |
    // 233 & 0x3F).
    static void append_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string parse_string_literal() {
        expect('"');
        std::string out;
        while (true) {
            if (at_end() || cur() == '\n') {
                fail("unterminated string literal");
            }
            const char c = cur();
            ++pos_;
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash right before a line end or the end of input reads '\n' or '\0' here and
            // fails as an unknown escape.
            const char e = cur();
            ++pos_;
            if (e == '\\' || e == '"') {
                out += e;
            } else if (e == 'u' || e == 'U') {
                const size_t digits = e == 'u' ? 4 : 6;
                uint32_t cp = 0;
                for (size_t i = 0; i < digits; ++i) {
                    // Running out of input reads '\0', which is not a hex digit, so a short escape
                    // fails.
                    const char h = cur();
                    ++pos_;
                    uint32_t d;
                    if (is_digit(h)) {
                        d = static_cast<uint32_t>(h - '0');
                    } else if (h >= 'a' && h <= 'f') {
                        d = static_cast<uint32_t>(h - 'a' + 10);
                    } else if (h >= 'A' && h <= 'F') {
                        d = static_cast<uint32_t>(h - 'A' + 10);
                    } else {
                        fail("bad unicode escape");
                    }
                    cp = cp * 16 + d;
                }
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    cp = 0xFFFD;
                }
                append_utf8(out, cp);
            } else {
                fail("unknown escape sequence");
            }
        }
    }
};

// Declared ahead because the pattern and expression walkers call each other.
void collect_variables(const Pattern& pattern, std::vector<std::string>& out);

// Names are kept in order of first appearance, without repeats. A select contributes its selector
// and the variables of every variant; strings, numbers and message references contribute none, and
// referenced messages are not followed.
void collect_expression_variables(const Expression& e, std::vector<std::string>& out) {
    switch (e.kind) {
    case Expression::Kind::Variable:
        if (std::find(out.begin(), out.end(), e.text) == out.end()) {
            out.push_back(e.text);
        }
        break;
    case Expression::Kind::Select:
        collect_expression_variables(*e.selector, out);
        for (const auto& v : e.variants) {
            collect_variables(*v.value, out);
        }
        break;
    default:
        break;
    }
}

void collect_variables(const Pattern& pattern, std::vector<std::string>& out) {
    for (const auto& el : pattern.elements) {
        if (!el.is_text) {
            collect_expression_variables(*el.expression, out);
        }
    }
}

} // namespace

FluentResource parse_fluent(std::string_view source) {
    // Line ends are normalised first so the grammar only deals with '\n'.
    std::string text;
    text.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        // Only CRLF pairs lose their '\r'; a lone '\r' stays in the text.
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') {
            continue;
        }
        text += source[i];
    }
    return Parser(std::move(text)).parse();
}

// insert_or_assign lets a later argument with the same name replace an earlier one.
FluentArgs to_fluent_args(const MessageArgs& args) {
    FluentArgs out;
    for (const auto& a : args) {
        out.insert_or_assign(a.name, a.value);
    }
    return out;
}

std::vector<std::string> pattern_variables(const Pattern& pattern) {
    std::vector<std::string> out;
    collect_variables(pattern, out);
    return out;
}

// Doubles are written in fixed notation with the shortest digits that round-trip, so 1.5 gives
// "1.5" and 1e20 gives "100000000000000000000"; negative zero shows as "0". Strings and FluentNone
// give an empty string.
std::string fluent_number_text(const FluentValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
        return std::to_string(*i);
    }
    if (const auto* u = std::get_if<uint64_t>(&value)) {
        return std::to_string(*u);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        if (std::isnan(*d)) {
            return "NaN";
        }
        if (std::isinf(*d)) {
            return *d < 0 ? "-∞" : "∞";
        }
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed);
        if (r.ec == std::errc()) {
            std::string s(buf, r.ptr);
            return s == "-0" ? "0" : s;
        }
        return std::to_string(*d);
    }
    return {};
}

// messages keeps the order of first addition; index maps an id to its position there. plural_rules
// stays null when ICU cannot supply rules for the language.
struct FluentBundle::Impl {
    LanguageId language;
    std::unique_ptr<icu::PluralRules> plural_rules;
    std::vector<Message> messages;
    std::unordered_map<std::string, size_t> index;

    // args and errors refer to the caller's objects for one format call; stack starts with the
    // message being formatted.
    struct Scope {
        const FluentArgs& args;
        std::vector<std::string>& errors;
        std::vector<const Message*> stack; // messages being resolved, for cycle detection
    };

    // Returns the locale's plural keyword for n, such as "one" for 1 under English rules, and
    // "other" when there are no rules or n is NaN.
    std::string category(double n) const {
        if (!plural_rules || std::isnan(n)) {
            return "other";
        }
        icu::UnicodeString kw = plural_rules->select(n);
        std::string out;
        kw.toUTF8String(out);
        return out;
    }

    static bool is_number(const FluentValue& v) {
        return std::holds_alternative<double>(v) || std::holds_alternative<int64_t>(v) ||
               std::holds_alternative<uint64_t>(v);
    }
    // Call only after is_number holds; integers beyond 2^53 lose precision when converted.
    static double as_double(const FluentValue& v) {
        if (const auto* i = std::get_if<int64_t>(&v)) {
            return static_cast<double>(*i);
        }
        if (const auto* u = std::get_if<uint64_t>(&v)) {
            return static_cast<double>(*u);
        }
        return std::get<double>(v);
    }
    static std::string as_text(const FluentValue& v) {
        if (const auto* s = std::get_if<std::string>(&v)) {
            return *s;
        }
        if (std::holds_alternative<FluentNone>(v)) {
            return "???";
        }
        return fluent_number_text(v);
    }

    // The value of a selector or placeable expression (numbers stay numbers for selection).
    FluentValue evaluate(const Expression& e, Scope& scope) const {
        switch (e.kind) {
        case Expression::Kind::String:
            return e.text;
        case Expression::Kind::Number:
            return e.number;
        case Expression::Kind::Variable: {
            auto it = scope.args.find(e.text);
            if (it == scope.args.end()) {
                scope.errors.push_back("unknown variable: $" + e.text);
                return FluentNone{};
            }
            return it->second;
        }
        case Expression::Kind::MessageRef:
            return resolve_reference(e.text, scope);
        case Expression::Kind::Select:
            // A select evaluates to the text of its chosen variant; the parser requires a default
            // variant, so select_variant always finds one.
            return resolve_pattern(*select_variant(e, scope), scope);
        }
        return FluentNone{};
    }

    std::string placeable_text(const Expression& e, Scope& scope) const {
        if (e.kind == Expression::Kind::Number) {
            return e.text; // number literals keep their source digits
        }
        if (e.kind == Expression::Kind::Variable) {
            auto it = scope.args.find(e.text);
            if (it == scope.args.end()) {
                scope.errors.push_back("unknown variable: $" + e.text);
                return "{$" + e.text + "}";
            }
            return as_text(it->second);
        }
        return as_text(evaluate(e, scope));
    }

    // Variants are tried in source order and the first match wins. Numeric keys match numeric
    // selectors by value and string selectors by key text; identifier keys match a numeric
    // selector's plural category or an equal string. Example: selector 3 under English rules with
    // [one] and *[other] gives category "other" and picks the default.
    const Pattern* select_variant(const Expression& e, Scope& scope) const {
        const size_t before = scope.errors.size();
        const FluentValue selector = evaluate(*e.selector, scope);
        const Pattern* fallback = nullptr;
        for (const auto& v : e.variants) {
            if (v.is_default) {
                fallback = v.value.get();
            }
        }
        // Any error raised while evaluating the selector, such as a missing variable, sends
        // selection straight to the default.
        if (scope.errors.size() != before) {
            return fallback;
        }
        std::optional<std::string> cat;
        for (const auto& v : e.variants) {
            if (v.key.is_number) {
                if (is_number(selector) && as_double(selector) == v.key.number) {
                    return v.value.get();
                }
                if (const auto* s = std::get_if<std::string>(&selector); s && *s == v.key.name) {
                    return v.value.get();
                }
                continue;
            }
            if (is_number(selector)) {
                if (!cat) {
                    // The plural category is looked up at most once per selection, and only when
                    // an identifier key is reached.
                    cat = category(as_double(selector));
                }
                if (*cat == v.key.name) {
                    return v.value.get();
                }
            } else if (const auto* s = std::get_if<std::string>(&selector); s && *s == v.key.name) {
                return v.value.get();
            }
        }
        return fallback;
    }

    std::string resolve_reference(const std::string& id, Scope& scope) const {
        auto it = index.find(id);
        if (it == index.end()) {
            scope.errors.push_back("unknown message: " + id);
            return "{" + id + "}";
        }
        const Message& m = messages[it->second];
        if (!m.value) {
            scope.errors.push_back("message without a value: " + id);
            return "{" + id + "}";
        }
        if (std::find(scope.stack.begin(), scope.stack.end(), &m) != scope.stack.end()) {
            scope.errors.push_back("cyclic reference: " + id);
            return "???";
        }
        scope.stack.push_back(&m);
        std::string out = resolve_pattern(*m.value, scope);
        scope.stack.pop_back();
        return out;
    }

    std::string resolve_pattern(const Pattern& p, Scope& scope) const {
        std::string out;
        for (const auto& el : p.elements) {
            if (el.is_text) {
                out += el.text;
            } else {
                out += placeable_text(*el.expression, scope);
            }
        }
        return out;
    }
};

// When ICU reports failure, plural_rules is cleared, and category then answers "other" for every
// number.
FluentBundle::FluentBundle(const LanguageId& language) : impl_(std::make_unique<Impl>()) {
    impl_->language = language;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(language.to_string().c_str());
    impl_->plural_rules.reset(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status)) {
        impl_->plural_rules.reset();
    }
}

FluentBundle::~FluentBundle() = default;

// The first definition of an id wins; later ones, including repeats within this same resource, are
// dropped and their ids returned. Positions stored in index stay valid because messages only grow
// at the back. The resource's sections and errors are not kept.
std::vector<std::string> FluentBundle::add_resource(FluentResource resource) {
    std::vector<std::string> duplicates;
    for (auto& m : resource.messages) {
        if (impl_->index.contains(m.id)) {
            duplicates.push_back(m.id);
            continue;
        }
        impl_->index.emplace(m.id, impl_->messages.size());
        impl_->messages.push_back(std::move(m));
    }
    return duplicates;
}

bool FluentBundle::has_message(std::string_view id) const {
    return impl_->index.contains(std::string(id));
}

// Returns nullopt for an unknown id, for a message with only attributes, or when resolution logged
// any error; the errors are appended to errors when it is non-null, and the partly built text is
// discarded.
std::optional<std::string> FluentBundle::format(std::string_view id, const FluentArgs& args,
                                                std::vector<std::string>* errors) const {
    auto it = impl_->index.find(std::string(id));
    if (it == impl_->index.end()) {
        return std::nullopt;
    }
    const Message& m = impl_->messages[it->second];
    if (!m.value) {
        return std::nullopt;
    }
    std::vector<std::string> local_errors;
    // The stack starts with m itself, so a message that refers back to itself is reported as
    // cyclic.
    Impl::Scope scope{args, local_errors, {&m}};
    std::string out = impl_->resolve_pattern(*m.value, scope);
    if (!local_errors.empty()) {
        if (errors) {
            errors->insert(errors->end(), local_errors.begin(), local_errors.end());
        }
        return std::nullopt;
    }
    return out;
}

} // namespace file_explorer::i18n
