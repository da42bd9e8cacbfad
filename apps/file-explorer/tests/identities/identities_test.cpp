/*
 * Tests the trusted identity directory: how its JSON file is bounded, read and checked under
 * schema 1 (named people) and schema 2 (people with signed device certificates), how names are
 * trimmed and sorted, how keys and devices become labels, and how a refreshing source decides when
 * to read again. The helpers build documents as text from seeded Ed25519 keys, so each test states
 * its input byte for byte. TempDir gives each test its own folder and swaps files in whole. Every
 * parse uses the fixed clock kNow, so expiry checks give the same result on each run.
 */
#include "i18n/format.hpp"
#include "i18n/i18n.hpp"
#include "identities/identities.hpp"

#include <morv_base/utf8.hpp>
#include <user_identity/ed25519.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace file_explorer;
using file_explorer::identities::certified_device_detail;
using file_explorer::identities::certified_device_detail_args;
using file_explorer::identities::CertifiedDevice;
using file_explorer::identities::IdentityDirectory;
using file_explorer::identities::IdentityDirectorySource;
using file_explorer::identities::kDefaultIdentitiesPath;
using file_explorer::identities::KeyBytes;
using file_explorer::identities::kMaxIdentitiesFileBytes;
using file_explorer::identities::short_key_text;
namespace uid = user_identity;
namespace tl = file_explorer::i18n;
namespace i18n = file_explorer::i18n;

namespace {

// Fixed "now" in nanoseconds, passed to every parse and read. Certificate expiry is judged against
// it, so make_cert's expiries are written as offsets from it.
constexpr uint64_t kNow = 1'750'000'000'000'000'000ULL;

// A seed with every byte equal to `fill`, so seed(n) always gives the same key pair and tests can
// name keys by a small number.
uid::PrivateSeed seed(uint8_t fill) {
    uid::PrivateSeed s{};
    s.fill(fill);
    return s;
}

// The public key of seed(fill). A certificate signed with seed(n) verifies against public_key(n),
// which is how make_cert produces valid signatures.
KeyBytes public_key(uint8_t fill) {
    return *uid::ed25519_public_key(seed(fill));
}

// Key bytes set by hand rather than derived from a seed: `head` at the start, `fill` everywhere
// else. For example, raw_key({2}) is 2 followed by 31 zeros. SchemaOneChecks uses these for keys
// the parser accepts or refuses by their bytes alone.
KeyBytes raw_key(std::initializer_list<uint8_t> head, uint8_t fill = 0) {
    KeyBytes k{};
    k.fill(fill);
    std::copy(head.begin(), head.end(), k.begin());
    return k;
}

// Writes the bytes as a JSON list of decimal numbers, e.g. {1, 2, 255} becomes "[1,2,255]".
template <size_t N> std::string bytes_json(const std::array<uint8_t, N>& bytes) {
    std::string out = "[";
    for (size_t i = 0; i < N; ++i) {
        out += (i ? "," : "") + std::to_string(bytes[i]);
    }
    return out + "]";
}

// A JSON list of `count` integers: `first`, then zeros.
std::string int_list(int first, size_t count) {
    // For example, int_list(256, 32) gives a 32-entry list whose first entry is out of the byte
    // range. The signature test uses it for lists that are one entry short or one entry over.
    std::string out = "[" + std::to_string(first);
    for (size_t i = 1; i < count; ++i) {
        out += ",0";
    }
    return out + "]";
}

// The name is spliced in without escaping, so callers write JSON escapes themselves (for example
// "\\t"). `extra` lands just before the closing brace, which lets a case add keys.
std::string human_v1(const KeyBytes& key, const std::string& name, const std::string& extra = "") {
    return R"({"root_public_key":)" + bytes_json(key) + R"(,"display_name":")" + name + "\"" +
           extra + "}";
}

std::string doc_v1(const std::vector<std::string>& humans) {
    std::string out = R"({"schema_version":1,"humans":[)";
    for (size_t i = 0; i < humans.size(); ++i) {
        out += (i ? "," : "") + humans[i];
    }
    return out + "]}";
}

// Issued one second before kNow and signed with the root's seed, so its user key and signature
// match public_key(root). The admit-devices capability is set so the test can check that
// capabilities are carried through.
uid::DeviceCert make_cert(uint8_t root, uint8_t device, std::optional<uint64_t> expires,
                          std::string label = "Laptop") {
    uid::DeviceCert cert;
    cert.user_public_key = public_key(root);
    cert.device_public_key = public_key(device);
    cert.device_label = std::move(label);
    cert.capabilities.can_admit_devices = true;
    cert.issued_at_ns = kNow - 1'000'000'000ULL;
    cert.expires_at_ns = expires;
    EXPECT_TRUE(cert.sign_with(seed(root)).has_value());
    return cert;
}

// A missing expiry is left out of the JSON altogether rather than written as null. The key order
// follows the fields of DeviceCert.
std::string cert_json(const uid::DeviceCert& c) {
    const auto b = [](bool v) {
        return v ? "true" : "false";
    };
    std::string out = R"({"certificate":{"user_public_key":)" + bytes_json(c.user_public_key) +
                      R"(,"device_public_key":)" + bytes_json(c.device_public_key) +
                      R"(,"device_label":")" + c.device_label + R"(","capabilities":{)" +
                      R"("can_own_workspaces":)" + b(c.capabilities.can_own_workspaces) +
                      R"(,"can_admit_devices":)" + b(c.capabilities.can_admit_devices) +
                      R"(,"can_act_as_host":)" + b(c.capabilities.can_act_as_host) +
                      R"(,"can_read_all_workspaces":)" + b(c.capabilities.can_read_all_workspaces) +
                      R"(},"issued_at_ns":)" + std::to_string(c.issued_at_ns);
    if (c.expires_at_ns) {
        out += R"(,"expires_at_ns":)" + std::to_string(*c.expires_at_ns);
    }
    return out + R"(,"signature":)" + bytes_json(c.signature) + "}}";
}

// A schema-2 document holding a single person, the one with public_key(root), whose devices list
// holds the given certificates.
std::string doc_v2(uint8_t root, const std::string& name,
                   const std::vector<uid::DeviceCert>& certs) {
    std::string devices;
    for (size_t i = 0; i < certs.size(); ++i) {
        devices += (i ? "," : "") + cert_json(certs[i]);
    }
    return R"({"schema_version":2,"humans":[{"root_public_key":)" + bytes_json(public_key(root)) +
           R"(,"display_name":")" + name + R"(","devices":[)" + devices + "]}]}";
}

// A unique folder made by mkdtemp. It is removed with an error_code overload, so the destructor
// never throws.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "identities-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        // Written beside and renamed, as the publisher does: the reader never sees half a file.
        const auto target = path_ / name;
        const auto temp = path_ / (name + ".tmp");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the rename.
        std::ofstream(temp, std::ios::binary) << content;
        std::filesystem::rename(temp, target);
        return target;
    }

private:
    std::filesystem::path path_;
};

// Parses with the clock fixed at kNow.
std::expected<IdentityDirectory, std::string> parse(const std::string& text) {
    return IdentityDirectory::parse(text, kNow);
}

} // namespace

// The document is padded with trailing spaces, which are still valid JSON, up to exactly
// kMaxIdentitiesFileBytes. That file is accepted; one byte more is refused before any parsing.
TEST(IdentityFile, SizeBoundIsInclusive) {
    TempDir dir;
    const std::string doc = doc_v1({human_v1(public_key(1), "Ada")});
    std::string exact = doc + std::string(kMaxIdentitiesFileBytes - doc.size(), ' ');
    const auto at_bound = IdentityDirectory::read(dir.write("exact.json", exact), kNow);
    ASSERT_TRUE(at_bound.has_value()) << at_bound.error();
    EXPECT_EQ(at_bound->entries().size(), 1u);

    const auto over = IdentityDirectory::read(dir.write("over.json", exact + " "), kNow);
    EXPECT_EQ(over.error(), "Identity directory exceeds its size bound");
}

// A missing file means that nobody is trusted yet, not an error. A path that exists but cannot be
// read as a file is reported as unavailable.
TEST(IdentityFile, MissingIsEmptyAndOtherFailuresAreUnavailable) {
    TempDir dir;
    const auto missing = IdentityDirectory::read(dir.path() / "none.json", kNow);
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->empty());

    const auto folder = IdentityDirectory::read(dir.path(), kNow);
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().starts_with("Identity directory unavailable: ")) << folder.error();

    // A named pipe in the file's place must not block.
    const auto fifo = dir.path() / "fifo";
    // Opening a FIFO that has no writer would normally block, so this case shows that the reader
    // never waits on it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(IdentityDirectory::read(fifo, kNow)
                    .error()
                    .starts_with("Identity directory unavailable: "));
}

// The variable is saved and put back afterwards, so later tests see the process environment as it
// was. An empty value falls back to the default path.
TEST(IdentityFile, PathComesFromTheEnvironmentUnlessEmpty) {
    const char* saved = std::getenv("MORV_TRUSTED_IDENTITIES");
    const std::string old = saved ? saved : "";
    setenv("MORV_TRUSTED_IDENTITIES", "", 1);
    EXPECT_EQ(IdentityDirectory::resolve_path(), std::string(kDefaultIdentitiesPath));
    setenv("MORV_TRUSTED_IDENTITIES", "/tmp/x/ids.json", 1);
    EXPECT_EQ(IdentityDirectory::resolve_path(), "/tmp/x/ids.json");
    if (saved) {
        setenv("MORV_TRUSTED_IDENTITIES", old.c_str(), 1);
    } else {
        unsetenv("MORV_TRUSTED_IDENTITIES");
    }
}

TEST(IdentityFile, SchemaOneChecks) {
    const std::string ada = human_v1(public_key(1), "Ada");
    const std::string invalid_prefix = "Identity directory is invalid: ";
    // Read the cases together: a schema_version of 1.0 is refused although its value equals 1, and
    // a 128-byte name padded with spaces is accepted while 129 bytes is refused, so trimming comes
    // before the length check.
    struct Case {
        const char* name;
        std::string doc;
        std::string error; // empty: accepted; ends in ": " means a prefix
    } cases[] = {
        {"schema 3", R"({"schema_version":3,"humans":[]})",
         "Identity directory has an unsupported schema"},
        {"schema as text", R"({"schema_version":"1","humans":[]})",
         "Identity directory has an unsupported schema"},
        {"schema as float", R"({"schema_version":1.0,"humans":[]})",
         "Identity directory has an unsupported schema"},
        {"no schema", R"({"humans":[]})", "Identity directory has an unsupported schema"},
        {"not JSON", "{", invalid_prefix},
        {"trailing data", doc_v1({}) + " x", invalid_prefix},
        {"unknown key", doc_v1({human_v1(public_key(1), "Ada", R"(,"nick":"a")")}), invalid_prefix},
        {"unknown top key", R"({"schema_version":1,"humans":[],"x":1})", invalid_prefix},
        {"duplicate key", R"({"schema_version":1,"humans":[],"humans":[]})", invalid_prefix},
        {"short key", doc_v1({R"({"root_public_key":[1,2],"display_name":"A"})"}), invalid_prefix},
        {"byte over 255",
         doc_v1({R"({"root_public_key":)" + int_list(256, 32) + R"(,"display_name":"A"})"}),
         invalid_prefix},
        {"key y=2", doc_v1({human_v1(raw_key({2}), "A")}),
         "Identity directory contains an invalid human root key"},
        {"key of sevens", doc_v1({human_v1(raw_key({}, 7), "A")}),
         "Identity directory contains an invalid human root key"},
        {"key of zeros", doc_v1({human_v1(raw_key({}, 0), "A")}), ""},
        {"key y=1", doc_v1({human_v1(raw_key({1}), "A")}), ""},
        {"duplicate root", doc_v1({ada, human_v1(public_key(1), "Bob")}),
         "Identity directory contains a duplicate human root key"},
        {"name of spaces", doc_v1({human_v1(public_key(1), "   ")}),
         "Identity directory contains an invalid display name"},
        {"control character", doc_v1({human_v1(public_key(1), "A\\u0007")}),
         "Identity directory contains an invalid display name"},
        {"129 bytes", doc_v1({human_v1(public_key(1), std::string(129, 'n'))}),
         "Identity directory contains an invalid display name"},
        {"128 bytes padded", doc_v1({human_v1(public_key(1), " " + std::string(128, 'n') + " ")}),
         ""},
        {"array form", R"([1,[[)" + bytes_json(public_key(1)) + R"(,"Ada"]]])", ""},
    };
    // Three kinds of expectation: an empty error means the document must parse; an error ending in
    // ": " must be the start of the message and be followed by some detail; any other error must
    // match exactly.
    for (const auto& c : cases) {
        const auto result = parse(c.doc);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
        } else if (c.error.ends_with(": ")) {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_TRUE(result.error().starts_with(c.error)) << c.name << ": " << result.error();
            EXPECT_GT(result.error().size(), c.error.size()) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
    }
}

// " Ada\\t" is trimmed to "Ada". Sorting compares names in lower case, which puts Zoë after both
// bobs.
TEST(IdentityFile, NamesAreTrimmedAndSortedIgnoringCase) {
    const auto dir =
        parse(doc_v1({human_v1(public_key(1), "bob"), human_v1(public_key(2), " Ada\\t"),
                      human_v1(raw_key({1}), "Zoë"), human_v1(raw_key({}, 0), "BOB")}));
    ASSERT_TRUE(dir.has_value()) << dir.error();
    std::vector<std::string> names;
    for (const auto& e : dir->entries()) {
        names.push_back(e.display_name);
        EXPECT_TRUE(e.devices.empty());
    }
    // "bob" and "BOB" tie in lower case; the root key's bytes decide (all zeros first).
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "Ada");
    EXPECT_EQ(dir->entries()[1].root_key, raw_key({}, 0));
    EXPECT_EQ(names[1], "BOB");
    EXPECT_EQ(names[2], "bob");
    EXPECT_EQ(names[3], "Zoë");
    // Lookups by key: person_label gives the display name of a known person, display_name gives
    // nullopt for an unknown key, and find returns the whole entry.
    EXPECT_EQ(dir->person_label(public_key(2)), "Ada");
    EXPECT_EQ(dir->display_name(public_key(9)), std::nullopt);
    EXPECT_EQ(dir->find(public_key(1))->display_name, "bob");
}

TEST(IdentityFile, SchemaTwoKeepsOnlyVerifiedCurrentCertificates) {
    const auto good = make_cert(1, 2, kNow + 1);
    auto ok = parse(doc_v2(1, "Ada", {good, make_cert(1, 3, std::nullopt)}));
    ASSERT_TRUE(ok.has_value()) << ok.error();
    ASSERT_EQ(ok->entries().size(), 1u);
    const auto& devices = ok->entries()[0].devices;
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].device_public_key, public_key(2));
    EXPECT_EQ(devices[0].expires_at_ns, kNow + 1);
    EXPECT_TRUE(devices[0].capabilities.can_admit_devices);
    EXPECT_EQ(devices[1].expires_at_ns, std::nullopt);
    // The earliest expiry among the kept certificates. The certificate without an expiry does not
    // count.
    EXPECT_EQ(ok->next_expiry_ns(), kNow + 1);

    // One byte of the signature flipped: the whole file is refused.
    auto flipped = good;
    // Any change to the signed bytes makes verification fail. The whole document is then rejected,
    // not just this one device.
    flipped.signature[17] ^= 0x01;
    const auto bad = parse(doc_v2(1, "Ada", {flipped}));
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().starts_with("Identity directory is invalid: ")) << bad.error();

    // Expired one nanosecond ago, or exactly now: left out; the person stays.
    const auto expired =
        parse(doc_v2(1, "Ada", {make_cert(1, 2, kNow - 1), make_cert(1, 3, kNow)}));
    ASSERT_TRUE(expired.has_value()) << expired.error();
    EXPECT_TRUE(expired->entries()[0].devices.empty());

    // A certificate made by someone else's key for this person's devices.
    auto forged = make_cert(5, 2, std::nullopt);
    // Signed with seed(5) but claiming public_key(1) as its user, so the signature does not verify
    // against the key it names, and the document is refused.
    forged.user_public_key = public_key(1);
    EXPECT_FALSE(parse(doc_v2(1, "Ada", {forged})).has_value());
}

TEST(IdentityFile, SignatureLengthIsReported) {
    const auto cert = make_cert(1, 2, std::nullopt);
    const std::string doc = doc_v2(1, "Ada", {cert});
    const std::string full = bytes_json(cert.signature);
    for (size_t length : {63u, 65u}) {
        const std::string other = int_list(0, length);
        std::string changed = doc;
        // The 64-entry signature list is swapped for a 63- or 65-entry list of zeros, and the
        // error must state the length that was found.
        changed.replace(changed.find(full), full.size(), other);
        const auto result = parse(changed);
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(result.error().find("expected 64-byte signature, got " + std::to_string(length)),
                  std::string::npos)
            << result.error();
    }
}

TEST(IdentityLabels, ShortKeyTextAndDeviceDetails) {
    // Expected text: the first six bytes in hex, then U+2026, then the last six bytes. That is 12
    // + 1 + 12 = 25 code points, although the string takes more bytes.
    const KeyBytes key = raw_key({0x01, 0x02, 0x0a, 0xb0, 0xff, 0x00, 0x77}, 0x5c);
    const std::string text = short_key_text(key);
    EXPECT_EQ(text, "01020ab0ff00\u20265c5c5c5c5c5c");
    EXPECT_EQ(morv_base::utf8_length(text), 25u);
    // An empty directory has no name for the key, so the label falls back to the short key text.
    EXPECT_EQ(IdentityDirectory{}.person_label(key), text);

    // Fields by position: no expiry, the label, a device key starting 00 0f (so its fingerprint is
    // the hex of its first six bytes, "000f00000000"), the issue time in nanoseconds, and no
    // capabilities. With no capabilities the detail reads as member.
    CertifiedDevice device{
        std::nullopt, "Phone", raw_key({0x00, 0x0f}), 1'700'000'000'123'456'789ULL, {}};
    // Flattens the arguments into "name=value|" pairs, writing "?" for any value that is not a
    // string.
    const auto args_text = [](const i18n::MessageArgs& args) {
        std::string out;
        for (const auto& arg : args) {
            const auto* text = std::get_if<std::string>(&arg.value);
            out += arg.name + "=" + (text ? *text : std::string("?")) + "|";
        }
        return out;
    };
    // The issue time is shown in milliseconds: 1'700'000'000'123'456'789 ns becomes
    // 1'700'000'000'123 ms, dropping the sub-millisecond part.
    const std::string issued = tl::format_timestamp_ms(1'700'000'000'123);
    EXPECT_EQ(args_text(certified_device_detail_args(device)),
              "device=Phone|capabilities=" + i18n::message("files-device-cap-member") +
                  "|fingerprint=000f00000000|issued=" + issued +
                  "|expiry=" + i18n::message("files-no-expiry") + "|");
    EXPECT_EQ(certified_device_detail(device),
              i18n::message_with_args("files-certified-device-detail",
                                      certified_device_detail_args(device)));

    // Set in the order own, admit, host, read-all, matching cert_json. Admit is false, so only
    // three capability names are joined.
    device.capabilities = {true, false, true, true};
    device.expires_at_ns = 2'000'000'000'999'999'999ULL;
    EXPECT_EQ(args_text(certified_device_detail_args(device)),
              "device=Phone|capabilities=" + i18n::message("files-device-cap-own") + ", " +
                  i18n::message("files-device-cap-host") + ", " +
                  i18n::message("files-device-cap-read-all") +
                  "|fingerprint=000f00000000|issued=" + issued + "|expiry=" +
                  i18n::message_with_args("files-expires",
                                          {{"time", tl::format_timestamp_ms(2'000'000'000'999)}}) +
                  "|");
}

// The source is given functions for its path and its clock, so the test can replace the file and
// move time forward. refresh() returns true when the directory it holds was changed; reads()
// counts actual file reads.
TEST(IdentitySource, RereadsOnlyWhenTheFileChangesOrACertificateExpires) {
    TempDir dir;
    const auto path = dir.path() / "ids.json";
    uint64_t now = kNow;
    IdentityDirectorySource source([&] { return path; }, [&] { return now; });
    EXPECT_TRUE(source.directory().empty());
    EXPECT_FALSE(source.error().has_value());

    dir.write("ids.json", doc_v2(1, "Ada", {make_cert(1, 2, kNow + 10)}));
    EXPECT_TRUE(source.refresh());
    ASSERT_EQ(source.directory().entries().size(), 1u);
    EXPECT_EQ(source.directory().entries()[0].devices.size(), 1u);
    const uint64_t reads = source.reads();
    EXPECT_FALSE(source.refresh());
    EXPECT_FALSE(source.refresh());
    EXPECT_EQ(source.reads(), reads); // unchanged file: no read

    // The certificate runs out while the file stays the same.
    now = kNow + 10;
    EXPECT_TRUE(source.refresh());
    EXPECT_TRUE(source.directory().entries()[0].devices.empty());

    // Replaced by a broken file: nobody is trusted, and the error is kept.
    dir.write("ids.json", "{");
    EXPECT_TRUE(source.refresh());
    EXPECT_TRUE(source.directory().empty());
    ASSERT_TRUE(source.error().has_value());
    EXPECT_TRUE(source.error()->starts_with("Identity directory is invalid: "));

    // Rewritten with the same content as before the break: read again, directory back.
    dir.write("ids.json", doc_v1({human_v1(public_key(1), "Ada")}));
    EXPECT_TRUE(source.refresh());
    EXPECT_EQ(source.directory().person_label(public_key(1)), "Ada");
    EXPECT_FALSE(source.error().has_value());

    // A removed file reads as empty, just like a missing one at the start, and counts as a change.
    std::filesystem::remove(path);
    EXPECT_TRUE(source.refresh());
    EXPECT_TRUE(source.directory().empty());
}
