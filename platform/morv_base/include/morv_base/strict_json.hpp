#pragma once
// Strict JSON records.
//
// Every JSON record the program reads (attribute records, the trusted-identity file, action
// payloads) goes through this one reader, so they all follow the same rules:
//
// - The input is exactly one JSON document; only white space may follow it. nlohmann-json's
//   tokenizer does the lexing (bad UTF-8, lone surrogates, comments, leading zeros are refused);
//   the tree is our own, because nlohmann's own parse silently keeps the last of two equal keys.
// - A key given twice in one object is refused, everywhere and at any depth, whatever its
//   spelling ("a" and "\u0061" are the same key).
// - Nesting deeper than 128 arrays/objects is refused.
// - A record is an object whose keys are its field names, or an array holding every field's
//   value in field order (one element too few or too many is refused). Unknown keys are
//   refused unless the reader asks to ignore them (UnknownKeys::Ignore).
// - Required fields must be present and not null; optional fields may be missing or null
//   (both read as absent); defaulted fields may be missing (not null) and keep the value the
//   caller put there beforehand.
// - Integers: only JSON integers within the target width. "-0" is the integer 0; 1.0, 1e2,
//   negative numbers and anything over the width are refused.
// - Enumeration words are exact, case-sensitive strings; the one-member object {"Word":null}
//   is read as the word too. That second form is accepted for enumeration words (variant tags
//   included) and for nothing else.
// - Tagged variants are objects holding a tag key anywhere among the variant's own fields;
//   bodies ignore keys they do not know; an unknown tag word is refused.
//
// API in brief:
//   auto doc = json::parse(bytes);                          // Result<Value>
//   Result<Point> read_point(const Value& v) {
//       Point p;
//       if (auto r = json::read_record(v, {json::required_field("x", p.x, json::read_u32),
//                                          json::optional_field("label", p.label,
//                                          json::read_text)});
//           !r)
//           return std::unexpected(r.error());
//       return p;
//   }
//   auto point = json::parse_record(bytes, read_point);      // parse + read in one call
// Readers are any callable `Result<T>(const Value&)`; `list_of(reader)` and `words(table)`
// build readers for lists and enumeration words (the table is a constexpr std::array of Word
// with static storage: the reader keeps a reference to it), `read_tagged` reads a tagged
// variant from a static table of Variant. Fields are matched by exact key bytes after JSON
// unescaping. Record readers return a value only when every field was read.
// Errors are values (Error, a short English text for logs and tests); nothing throws.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <morv_base/uuid.hpp>

namespace morv_base::json {

struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};
template <class T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

// Deepest nesting of arrays and objects that parse accepts.
inline constexpr size_t kMaxDepth = 128;

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>; // members in document order; keys are unique

enum class Kind : uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

// One JSON value of a parsed document. Numbers keep their kind: non-negative integers up to
// 2^64-1 are Unsigned, negative integers Negative, everything else Float.
class Value {
public:
    // Special members are defined where Member is complete (strict_json.cpp).
    Value();
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();
    static Value null() { return Value(); }
    static Value boolean(bool b);
    static Value unsigned_int(uint64_t n);
    static Value negative_int(int64_t n);
    static Value floating(double d);
    static Value string(std::string s);
    static Value array(Array items);
    static Value object(Object members);

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const uint64_t* as_unsigned() const { return std::get_if<uint64_t>(&data_); }
    const int64_t* as_negative() const { return std::get_if<int64_t>(&data_); }
    const double* as_float() const { return std::get_if<double>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }
    // The value of an object's member, or nullptr (also when this is not an object).
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> data_;
};

struct Member {
    std::string key;
    Value value;
    friend bool operator==(const Member& a, const Member& b) {
        return a.key == b.key && a.value == b.value;
    }
};

// Parses one whole document under the rules above.
Result<Value> parse(std::string_view text);

// Compact JSON text of a value (no white space). Strings are written as they are stored, which
// is valid UTF-8 for every parsed value; an invalid sequence put in by hand becomes U+FFFD.
std::string to_text(const Value& value);

// ---- Readers: Result<T>(const Value&) -------------------------------------------------------

Result<bool> read_bool(const Value& v);
Result<uint64_t> read_u64(const Value& v);
Result<uint32_t> read_u32(const Value& v);
Result<uint16_t> read_u16(const Value& v);
Result<uint8_t> read_u8(const Value& v);
Result<std::string> read_text(const Value& v);
// UUID text: 36-character hyphenated, either case.
Result<Uuid> read_uuid(const Value& v);
// Any value, kept as it is.
Result<Value> read_any(const Value& v);
// N bytes written as an array of exactly N integers from 0 to 255.
template <size_t N> Result<std::array<uint8_t, N>> read_bytes(const Value& v) {
    const Array* items = v.as_array();
    if (items == nullptr || items->size() != N) {
        return fail("expected an array of " + std::to_string(N) + " bytes");
    }
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
        auto byte = read_u8((*items)[i]);
        if (!byte) {
            return std::unexpected(byte.error());
        }
        out[i] = *byte;
    }
    return out;
}

// The word of an enumeration and its value.
template <class E> struct Word {
    std::string_view text;
    E value;
};
// The enumeration word named by a value: the exact string, or {"Word":null}. Empty when the
// value is neither form; the caller looks the word up in its table.
std::optional<std::string_view> word_text(const Value& v);
// A reader for the words of one enumeration, e.g. `words(kPolicyWords)`.
template <class E, size_t N> auto words(const std::array<Word<E>, N>& table) {
    return [&table](const Value& v) -> Result<E> {
        auto text = word_text(v);
        if (!text) {
            return fail("expected an enumeration word");
        }
        for (const auto& w : table) {
            if (w.text == *text) {
                return w.value;
            }
        }
        return fail("unknown word \"" + std::string(*text) + "\"");
    };
}
// The word of a value in a table (for writing).
template <class E, size_t N>
std::string_view word_of(const std::array<Word<E>, N>& table, E value) {
    for (const auto& w : table) {
        if (w.value == value) {
            return w.text;
        }
    }
    return {};
}

template <class R> using ReadType = typename std::invoke_result_t<R, const Value&>::value_type;

// A reader for a list whose elements another reader reads.
template <class R> auto list_of(R element) {
    return [element](const Value& v) -> Result<std::vector<ReadType<R>>> {
        const Array* items = v.as_array();
        if (items == nullptr) {
            return fail("expected a list");
        }
        std::vector<ReadType<R>> out;
        out.reserve(items->size());
        for (size_t i = 0; i < items->size(); ++i) {
            auto item = element((*items)[i]);
            if (!item) {
                return fail("item " + std::to_string(i) + ": " + item.error().message);
            }
            out.push_back(std::move(*item));
        }
        return out;
    };
}

// ---- Records -------------------------------------------------------------------------------

enum class Presence : uint8_t { Required, Optional, Defaulted };
enum class UnknownKeys : uint8_t { Refuse, Ignore };

// One entry of a record's field table: a name, whether it must be there, and where its value
// goes. Build them with required_field / optional_field / default_field; they hold references
// to the targets, so use them within the read_record call that takes them.
struct Field {
    std::string_view name;
    Presence presence;
    std::function<Result<void>(const Value&)> store;
    std::function<void()> clear; // optional fields: mark absent
};

template <class T, class R> Field required_field(std::string_view name, T& out, R read) {
    return Field{name,
                 Presence::Required,
                 [&out, read](const Value& v) -> Result<void> {
                     auto r = read(v);
                     if (!r) {
                         return std::unexpected(r.error());
                     }
                     out = std::move(*r);
                     return {};
                 },
                 {}};
}
template <class T, class R>
Field optional_field(std::string_view name, std::optional<T>& out, R read) {
    return Field{name, Presence::Optional,
                 [&out, read](const Value& v) -> Result<void> {
                     auto r = read(v);
                     if (!r) {
                         return std::unexpected(r.error());
                     }
                     out = std::move(*r);
                     return {};
                 },
                 [&out] {
                     out.reset();
                 }};
}
// A field that may be missing; `out` keeps the default the caller gave it.
template <class T, class R> Field default_field(std::string_view name, T& out, R read) {
    Field f = required_field(name, out, read);
    f.presence = Presence::Defaulted;
    return f;
}

// Reads a record in object or array form into the fields' targets. On failure the targets may
// hold part of the record: callers return only a fully read record.
Result<void> read_record(const Value& v, std::initializer_list<Field> fields,
                         UnknownKeys unknown = UnknownKeys::Refuse);

// One variant of a tagged variant: its tag word and the reader of its body (the whole object,
// tag included; read it with read_record(..., UnknownKeys::Ignore)).
template <class V> struct Variant {
    std::string_view tag;
    Result<V> (*read)(const Value& object);
};
// Reads a tagged variant: an object whose member `tag_key` (anywhere) names the variant.
template <class V, size_t N>
Result<V> read_tagged(const Value& v, std::string_view tag_key,
                      const std::array<Variant<V>, N>& variants) {
    if (v.as_object() == nullptr) {
        return fail("expected a tagged object");
    }
    const Value* tag = v.find(tag_key);
    if (tag == nullptr) {
        return fail("missing tag \"" + std::string(tag_key) + "\"");
    }
    auto text = word_text(*tag);
    if (!text) {
        return fail("tag \"" + std::string(tag_key) + "\" is not a word");
    }
    for (const auto& variant : variants) {
        if (variant.tag == *text) {
            return variant.read(v);
        }
    }
    return fail("unknown variant \"" + std::string(*text) + "\"");
}

// Parses a document and reads it with a record reader.
template <class R> auto parse_record(std::string_view text, R read) -> decltype(read(Value())) {
    auto doc = parse(text);
    if (!doc) {
        return std::unexpected(doc.error());
    }
    return read(*doc);
}

} // namespace morv_base::json
