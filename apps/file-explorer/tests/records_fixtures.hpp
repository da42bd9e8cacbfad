#pragma once
// Valid record documents to start each case from, and attribute helpers for the record tests.
#include <nlohmann/json.hpp>

#include <sched.h>
#include <sys/mount.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace records_fixtures {

using ojson = nlohmann::ordered_json;

// One case of a table of record checks: a change to a valid record, and whether the checks
// still accept it.
struct Edit {
    const char* what;
    std::function<void(ojson&)> change;
    bool accepted;
};

inline const std::string kRecord = "0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
inline const std::string kVersionA = "1b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
inline const std::string kVersionB = "2b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
inline const std::string kConflict = "3b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
inline const std::string kNil = "00000000-0000-0000-0000-000000000000";

inline ojson key32(int seed = 1) {
    ojson a = ojson::array();
    for (int i = 0; i < 32; ++i) {
        a.push_back((seed * 7 + i) % 256);
    }
    return a;
}

inline ojson grant() {
    return ojson{{"grant_id", "g1"},     {"subject", {{"kind", "person"}, {"person", key32()}}},
                 {"permission", "View"}, {"expires_at_ms", 1700000000000},
                 {"revoked", false},     {"expired", false},
                 {"used", true},         {"exhausted", false},
                 {"status", "active"},   {"redemptions", 1},
                 {"max_redemptions", 5}};
}

inline ojson share(int grants = 1) {
    ojson g = ojson::array();
    for (int i = 0; i < grants; ++i) {
        g.push_back(grant());
    }
    return ojson{{"schema_version", 1},
                 {"record_id", "rec-1"},
                 {"observed_at_ms", 1700000000000},
                 {"grants", g}};
}

inline ojson version(const std::string& id, const std::string& record = kRecord) {
    return ojson{{"id", id},
                 {"record_id", record},
                 {"parents", ojson::array()},
                 {"actor", {{"person", key32(1)}, {"device", key32(2)}}},
                 {"timestamp_ms", 1700000000000},
                 {"content_hash", key32(3)},
                 {"metadata_hash", key32(4)},
                 {"provenance", {{"kind", "edit"}}}};
}

inline ojson conflict() {
    return ojson{{"id", kConflict},
                 {"record_id", kRecord},
                 {"versions", {kVersionA, kVersionB}},
                 {"status", "Open"},
                 {"resolution", nullptr}};
}

inline ojson history(int versions = 1) {
    ojson v = ojson::array();
    for (int i = 0; i < versions; ++i) {
        v.push_back(version("v" + std::to_string(i)));
    }
    return ojson{
        {"schema_version", 1},          {"record_id", kRecord},     {"total_versions", versions},
        {"versions_truncated", false},  {"heads", {"v0"}},          {"versions", v},
        {"conflicts_truncated", false}, {"conflicts", {conflict()}}};
}

inline ojson availability() {
    return ojson{{"schema_version", 1},
                 {"record_id", "rec-1"},
                 {"current_version", "v7"},
                 {"residency", {{"state", "resident"}, {"bytes", 4096}}},
                 {"transfer",
                  {{"phase", "idle"},
                   {"progress", nullptr},
                   {"last_error", nullptr},
                   {"last_error_at_ms", nullptr},
                   {"error_truncated", false}}},
                 {"policy", "automatic"},
                 {"policy_inherited", false},
                 {"replicas", {{"state", "known"}, {"reachable", 2}, {"durable", 1}}},
                 {"freshness", {{"metadata_observed_at_ms", 1}, {"local_verified_at_ms", 2}}}};
}

inline ojson metadata() {
    return ojson{
        {"schema_version", 1},
        {"record_id", kRecord},
        {"properties",
         {{"schema_version", 1}, {"image_width", 640}, {"image_height", 480}, {"codec", "h264"}}}};
}

inline ojson preflight(const std::string& conflict_id = kConflict) {
    return ojson{{"schema_version", 1},
                 {"conflict_id", conflict_id},
                 {"safe", true},
                 {"explanation", "Edits touch different lines"},
                 {"diff_summary", "+3 -1"}};
}

// The document padded with trailing spaces (allowed after a document) to exactly `size` bytes.
inline std::string padded(const ojson& doc, size_t size) {
    std::string text = doc.dump();
    if (text.size() < size) {
        text.append(size - text.size(), ' ');
    }
    return text;
}

inline bool set_attr(const std::filesystem::path& path, const std::string& name,
                     std::string_view value) {
    return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// A private tmpfs (values up to 64 KiB; ext4 holds only about 4 KiB per file). The test process
// moves into its own mount namespace, so the mount is invisible outside and goes with it.
// Answers the reason when that is impossible (not root, no namespaces).
inline std::string mount_private_tmpfs(const std::filesystem::path& dir) {
    if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("making / private: ") + std::strerror(errno);
    }
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
        return std::string("mounting tmpfs: ") + std::strerror(errno);
    }
    return {};
}

// Unmounts at the end of the test so the temporary folder around the mount can be removed.
class UnmountAtEnd {
public:
    explicit UnmountAtEnd(std::filesystem::path dir) : dir_(std::move(dir)) {}
    ~UnmountAtEnd() { ::umount2(dir_.c_str(), MNT_DETACH); }
    UnmountAtEnd(const UnmountAtEnd&) = delete;
    UnmountAtEnd& operator=(const UnmountAtEnd&) = delete;

private:
    std::filesystem::path dir_;
};

} // namespace records_fixtures
