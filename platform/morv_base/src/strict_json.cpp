/*
 * Parses JSON text into a Value tree under strict rules, writes a Value back as compact JSON, and
 * reads typed values out of a tree. parse drives nlohmann's SAX parser with a TreeBuilder, which
 * refuses duplicate keys, binary values and nesting past kMaxDepth. Integers are kept as Unsigned
 * from zero up and as Negative below zero. read_record fills a list of Field descriptions from an
 * object by name or from an array by position, and reports failures as messages.
 */
#include <morv_base/strict_json.hpp>

#include <morv_base/utf8.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace morv_base::json {

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

Value Value::boolean(bool b) {
    Value v;
    v.data_ = b;
    return v;
}
Value Value::unsigned_int(uint64_t n) {
    Value v;
    v.data_ = n;
    return v;
}
Value Value::negative_int(int64_t n) {
    Value v;
    v.data_ = n;
    return v;
}
Value Value::floating(double d) {
    Value v;
    v.data_ = d;
    return v;
}
Value Value::string(std::string s) {
    Value v;
    v.data_ = std::move(s);
    return v;
}
Value Value::array(Array items) {
    Value v;
    v.data_.emplace<Array>(std::move(items));
    return v;
}
Value Value::object(Object members) {
    Value v;
    v.data_.emplace<Object>(std::move(members));
    return v;
}

// Scans members in order and returns the first whose key matches, or null for a non-object or an
// absent key. Parsed objects have unique keys, so the first match is the only one.
const Value* Value::find(std::string_view key) const {
    const Object* members = as_object();
    if (members == nullptr) {
        return nullptr;
    }
    for (const auto& m : *members) {
        if (m.key == key) {
            return &m.value;
        }
    }
    return nullptr;
}

// Compares the variants, so kind and value must both match: unsigned 1 and floating 1.0 differ,
// which is why number_integer never stores zero as Negative.
bool operator==(const Value& a, const Value& b) {
    return a.data_ == b.data_;
}

namespace {

// Builds our tree from nlohmann's events. The parser itself is iterative, and so is this
// builder (an explicit stack of open containers), so deep input costs no native stack.
class TreeBuilder {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    // Each value event places one Value and returns true to go on; any handler that returns false
    // ends sax_parse with false.
    bool null() { return put(Value()); }
    bool boolean(bool b) { return put(Value::boolean(b)); }
    bool number_integer(number_integer_t n) {
        // The tokenizer hands non-negative numbers to number_unsigned; only "-0" reaches here
        // as zero, and it is the integer 0.
        return put(n == 0 ? Value::unsigned_int(0) : Value::negative_int(n));
    }
    bool number_unsigned(number_unsigned_t n) { return put(Value::unsigned_int(n)); }
    bool number_float(number_float_t d, const string_t&) { return put(Value::floating(d)); }
    bool string(string_t& s) { return put(Value::string(std::move(s))); }
    bool binary(binary_t&) { return refuse("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Value::object({})); }
    // The key waits in pending_key_ until place() attaches the member's value to it.
    bool key(string_t& k) {
        pending_key_ = std::move(k);
        return true;
    }
    // Duplicates are checked when the object closes, once all its keys are in. Inner containers
    // have already been popped by then, so open_.back() is this object.
    bool end_object() {
        Object& members = *open_.back()->as_object();
        if (has_duplicate(members)) {
            return refuse("a key is given twice");
        }
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Value::array({})); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    // A message that is already set is kept; of nlohmann's report only the byte position is used.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        if (error_.empty()) {
            error_ = "malformed JSON at byte " + std::to_string(position);
        }
        return false;
    }

    Value take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    bool refuse(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // Places a value in the open container (or as the root) and returns where it went.
    Value* place(Value v) {
        // With no container open, the value becomes the root; for JSON text that is only the
        // top-level value.
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Value& top = *open_.back();
        if (Array* items = top.as_array()) {
            items->push_back(std::move(v));
            return &items->back();
        }
        Object& members = *top.as_object();
        members.push_back(Member{std::move(pending_key_), std::move(v)});
        return &members.back().value;
    }
    bool put(Value v) {
        place(std::move(v));
        return true;
    }
    bool open(Value container) {
        // Depth counts open containers: with kMaxDepth already open, the next [ or { is refused.
        if (open_.size() >= kMaxDepth) {
            return refuse("nesting deeper than " + std::to_string(kMaxDepth));
        }
        // The pointer kept here points into the parent's storage. It stays usable because only the
        // innermost open container is appended to, and a parent grows again only after its child
        // has been closed and popped.
        open_.push_back(place(std::move(container)));
        return true;
    }

    // Up to eight members are compared pairwise, at most 28 comparisons. Larger objects sort views
    // of their keys and look for equal neighbours.
    static bool has_duplicate(const Object& members) {
        if (members.size() < 2) {
            return false;
        }
        if (members.size() <= 8) {
            for (size_t i = 0; i < members.size(); ++i) {
                for (size_t j = i + 1; j < members.size(); ++j) {
                    if (members[i].key == members[j].key) {
                        return true;
                    }
                }
            }
            return false;
        }
        std::vector<std::string_view> keys;
        keys.reserve(members.size());
        for (const auto& m : members) {
            keys.emplace_back(m.key);
        }
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    }

    Value root_;
    std::vector<Value*> open_; // open containers, outermost first
    std::string pending_key_;
    std::string error_;
};

void write_string(std::string& out, std::string_view s) {
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

// Writes v with no white space and members in stored order, recursing into arrays and objects.
void write_value(std::string& out, const Value& v) {
    switch (v.kind()) {
    case Kind::Null:
        out += "null";
        return;
    case Kind::Bool:
        out += *v.as_bool() ? "true" : "false";
        return;
    case Kind::Unsigned:
        out += std::to_string(*v.as_unsigned());
        return;
    case Kind::Negative:
        out += std::to_string(*v.as_negative());
        return;
    case Kind::Float: {
        // nlohmann writes the shortest text that reads back as the same double.
        out += nlohmann::json(*v.as_float()).dump();
        return;
    }
    case Kind::String: {
        const std::string& s = *v.as_string();
        // A string that is not valid UTF-8 is written with each invalid part replaced by U+FFFD,
        // so the output is valid UTF-8 but may not read back to the same bytes.
        write_string(out, is_valid_utf8(s) ? std::string_view(s) : lossy_utf8(s));
        return;
    }
    case Kind::Array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : *v.as_array()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            write_value(out, item);
        }
        out.push_back(']');
        return;
    }
    case Kind::Object: {
        out.push_back('{');
        bool first = true;
        for (const auto& m : *v.as_object()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            write_string(out, is_valid_utf8(m.key) ? std::string_view(m.key) : lossy_utf8(m.key));
            out.push_back(':');
            write_value(out, m.value);
        }
        out.push_back('}');
        return;
    }
    }
}

// Accepts only the Unsigned kind, so negatives and floats such as 1.0 are refused, then checks T's
// range: 300 read as uint8_t fails with "out of range for a byte".
template <class T> Result<T> read_uint(const Value& v, const char* what) {
    const uint64_t* n = v.as_unsigned();
    if (n == nullptr) {
        return fail(std::string("expected ") + what);
    }
    if (*n > std::numeric_limits<T>::max()) {
        return fail(std::string("out of range for ") + what);
    }
    return static_cast<T>(*n);
}

} // namespace

// strict=true makes any text after the single top-level value an error, and ignore_comments=false
// makes comments errors. Example: {"a":1,"a":2} fails with "a key is given twice".
Result<Value> parse(std::string_view text) {
    TreeBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                       nlohmann::json::input_format_t::json, /*strict=*/true,
                                       /*ignore_comments=*/false);
    } catch (const std::exception& e) {
        // An exception thrown inside the reader becomes an ordinary failure instead of reaching
        // the caller.
        return fail(std::string("JSON reader failed: ") + e.what());
    }
    if (!ok) {
        return fail(builder.error().empty() ? std::string("malformed JSON") : builder.error());
    }
    return builder.take_root();
}

std::string to_text(const Value& value) {
    std::string out;
    write_value(out, value);
    return out;
}

Result<bool> read_bool(const Value& v) {
    if (const bool* b = v.as_bool()) {
        return *b;
    }
    return fail("expected a boolean");
}
Result<uint64_t> read_u64(const Value& v) {
    return read_uint<uint64_t>(v, "an unsigned 64-bit integer");
}
Result<uint32_t> read_u32(const Value& v) {
    return read_uint<uint32_t>(v, "an unsigned 32-bit integer");
}
Result<uint16_t> read_u16(const Value& v) {
    return read_uint<uint16_t>(v, "an unsigned 16-bit integer");
}
Result<uint8_t> read_u8(const Value& v) {
    return read_uint<uint8_t>(v, "a byte");
}

Result<Value> read_any(const Value& v) {
    return v;
}

Result<std::string> read_text(const Value& v) {
    if (const std::string* s = v.as_string()) {
        return *s;
    }
    return fail("expected a string");
}

Result<Uuid> read_uuid(const Value& v) {
    const std::string* s = v.as_string();
    if (s == nullptr) {
        return fail("expected UUID text");
    }
    auto id = parse_uuid(*s);
    if (!id) {
        return fail("not UUID text");
    }
    return *id;
}

// A word is either a plain string or an object with one member whose value is null, and that
// member's key is the word. Both "on" and {"on":null} give "on", as a view into v.
std::optional<std::string_view> word_text(const Value& v) {
    if (const std::string* s = v.as_string()) {
        return std::string_view(*s);
    }
    if (const Object* members = v.as_object();
        members != nullptr && members->size() == 1 && members->front().value.is_null()) {
        return std::string_view(members->front().key);
    }
    return std::nullopt;
}

// v is either an array with one value per field, in field order, or an object keyed by field name.
// A null value for an Optional field clears that field instead of storing it. A failed store is
// reported with the field's name in front of its message.
Result<void> read_record(const Value& v, std::initializer_list<Field> fields, UnknownKeys unknown) {
    auto store = [](const Field& f, const Value& value) -> Result<void> {
        if (value.is_null() && f.presence == Presence::Optional) {
            f.clear();
            return {};
        }
        auto r = f.store(value);
        if (!r) {
            return fail("field \"" + std::string(f.name) + "\": " + r.error().message);
        }
        return {};
    };

    if (const Array* items = v.as_array()) {
        // Positional records must match exactly: three fields and an array of two values fail
        // before any field is stored.
        if (items->size() != fields.size()) {
            return fail("record array holds " + std::to_string(items->size()) + " values, not " +
                        std::to_string(fields.size()));
        }
        size_t i = 0;
        for (const Field& f : fields) {
            if (auto r = store(f, (*items)[i++]); !r) {
                return r;
            }
        }
        return {};
    }

    const Object* members = v.as_object();
    if (members == nullptr) {
        return fail("expected a record (object or array)");
    }
    // Each member's key must name a field; every field is scanned for each member.
    if (unknown == UnknownKeys::Refuse) {
        for (const Member& m : *members) {
            bool known = std::any_of(fields.begin(), fields.end(),
                                     [&](const Field& f) { return f.name == m.key; });
            if (!known) {
                return fail("unknown field \"" + m.key + "\"");
            }
        }
    }
    for (const Field& f : fields) {
        const Value* value = v.find(f.name); // keys are unique: parse refused duplicates
        // An absent key fails a Required field and clears an Optional one; any other presence
        // leaves the field untouched.
        if (value == nullptr) {
            if (f.presence == Presence::Required) {
                return fail("missing field \"" + std::string(f.name) + "\"");
            }
            if (f.presence == Presence::Optional) {
                f.clear();
            }
            continue;
        }
        if (auto r = store(f, *value); !r) {
            return r;
        }
    }
    return {};
}

} // namespace morv_base::json
