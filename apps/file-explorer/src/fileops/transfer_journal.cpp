// Working names, process tags and transfer records: the small on-disk vocabulary shared by
// the transfer engine and the recovery of interrupted transfers.
#include "fileops/transfer_journal.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/process_start.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/uuid.hpp>

#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace file_explorer::fileops::journal {

using detail::errno_code;
using detail::Fd;

namespace {

// Every encoded record starts with this field; decode_record rejects bytes whose first field
// differs.
constexpr std::string_view kRecordMagic = "morv-transfer-record-1";
constexpr size_t kMaxRecordBytes = 64 * 1024;

// Accepts only a non-empty text that from_chars consumes whole and that fits T, so "12x", "" and
// out-of-range numbers all give none.
template <typename T> std::optional<T> parse_number(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Besides being a valid 36-character UUID, the text must have no upper-case hex letter, so a tag
// has one spelling and `text()` round-trips exactly.
bool is_lower_uuid(std::string_view text) {
    if (text.size() != 36 || !morv_base::parse_uuid(text)) {
        return false;
    }
    for (char c : text) {
        if (c >= 'A' && c <= 'F') {
            return false;
        }
    }
    return true;
}

// Guards g_hook, which set_phase_hook writes and `reached` reads from any thread.
std::mutex g_hook_mutex;
PhaseHook g_hook;

} // namespace

// For example, pid 412 and start 9001 give "412-9001-" followed by the UUID; the UUID's own dashes
// all come after the second separator.
std::string Tag::text() const {
    return std::to_string(pid) + "-" + std::to_string(start) + "-" + random;
}

Tag fresh_tag() {
    return Tag{::getpid(), morv_base::own_start_time(),
               morv_base::uuid_text(morv_base::random_uuid())};
}

// Splits only at the first two dashes and leaves the rest, dashes included, to the UUID check,
// which works because neither number is written with a dash.
std::optional<Tag> parse_tag(std::string_view text) {
    size_t first = text.find('-');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    size_t second = text.find('-', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    auto pid = parse_number<pid_t>(text.substr(0, first));
    auto start = parse_number<uint64_t>(text.substr(first + 1, second - first - 1));
    std::string_view random = text.substr(second + 1);
    // A start of 0 (unknown) is accepted, but a pid must be positive.
    if (!pid || *pid <= 0 || !start || !is_lower_uuid(random)) {
        return std::nullopt;
    }
    return Tag{*pid, *start, std::string(random)};
}

bool process_alive(const Tag& tag) {
    return morv_base::process_running(tag.pid, tag.start);
}

// Staging gets no infix, so its name is the prefix followed directly by the tag text.
std::string working_name(WorkingKind kind, const Tag& tag) {
    std::string name(kWorkingPrefix);
    switch (kind) {
    case WorkingKind::Staging:
        break;
    case WorkingKind::SetAside:
        name += "source-";
        break;
    case WorkingKind::Discard:
        name += "discard-";
        break;
    case WorkingKind::Record:
        name += "record-";
        break;
    }
    return name + tag.text();
}

std::optional<WorkingName> parse_working_name(std::string_view name) {
    if (!name.starts_with(kWorkingPrefix)) {
        return std::nullopt;
    }
    name.remove_prefix(kWorkingPrefix.size());
    WorkingKind kind = WorkingKind::Staging;
    // With no infix matching, the kind stays Staging; tag text starts with a digit, so it cannot
    // be mistaken for one of these infixes.
    for (auto [prefix, k] : {std::pair{std::string_view("source-"), WorkingKind::SetAside},
                             std::pair{std::string_view("discard-"), WorkingKind::Discard},
                             std::pair{std::string_view("record-"), WorkingKind::Record}}) {
        if (name.starts_with(prefix)) {
            kind = k;
            name.remove_prefix(prefix.size());
            break;
        }
    }
    auto tag = parse_tag(name);
    if (!tag) {
        return std::nullopt;
    }
    return WorkingName{kind, std::move(*tag)};
}

// Writes nine fields, each ending in a NUL, the last being "end", so a cut-short file lacks its
// final NUL or its end marker.
std::string encode_record(const Record& record) {
    std::string out;
    auto field = [&](std::string_view value) {
        out.append(value);
        out.push_back('\0');
    };
    field(kRecordMagic);
    field(record.move ? "move" : "copy");
    field(record.source.native());
    field(record.staging.native());
    field(std::to_string(record.dev));
    field(std::to_string(record.ino));
    field(std::to_string(record.mode));
    field(record.folder ? "folder" : "item");
    field("end");
    return out;
}

std::optional<Record> decode_record(std::string_view bytes) {
    std::vector<std::string_view> fields;
    // Trailing bytes with no NUL after them mean the write was cut short, so the whole record is
    // refused.
    while (!bytes.empty()) {
        size_t nul = bytes.find('\0');
        if (nul == std::string_view::npos) {
            return std::nullopt; // cut short
        }
        fields.push_back(bytes.substr(0, nul));
        bytes.remove_prefix(nul + 1);
    }
    if (fields.size() != 9 || fields[0] != kRecordMagic || fields[8] != "end") {
        return std::nullopt;
    }
    Record record;
    if (fields[1] != "move" && fields[1] != "copy") {
        return std::nullopt;
    }
    record.move = fields[1] == "move";
    record.source = Path(std::string(fields[2]));
    record.staging = Path(std::string(fields[3]));
    auto dev = parse_number<dev_t>(fields[4]);
    auto ino = parse_number<ino_t>(fields[5]);
    auto mode = parse_number<mode_t>(fields[6]);
    if (!dev || !ino || !mode || (fields[7] != "folder" && fields[7] != "item")) {
        return std::nullopt;
    }
    // Recovery derives the source folder and item name from `source`, so both must exist and both
    // paths must be absolute.
    if (!record.source.is_absolute() || !record.staging.is_absolute() ||
        morv_base::last_component(record.source.native()).empty() ||
        morv_base::parent_path(record.source).empty()) {
        return std::nullopt;
    }
    record.dev = *dev;
    record.ino = *ino;
    // Masking keeps only permission and special bits, dropping any file-type bits a planted record
    // might carry.
    record.mode = *mode & 07777;
    record.folder = fields[7] == "folder";
    return record;
}

std::error_code write_record(int dir, const char* name, const Record& record) {
    // O_EXCL makes an existing file an error instead of overwriting it, and O_NOFOLLOW refuses a
    // final symlink.
    Fd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return errno_code();
    }
    const std::string bytes = encode_record(record);
    // Keeps writing after short writes and retries on EINTR until every byte is out.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno_code();
        }
        done += static_cast<size_t>(n);
    }
    // A failure reported by close is returned too.
    return fd.close_checked();
}

std::optional<Record> read_record(int dir, const char* name) {
    // Refuses a final link, a file not owned by us and anything over kMaxRecordBytes; an empty
    // file also gives none.
    auto bytes = morv_base::read_small_file_at(
        dir, name, kMaxRecordBytes, morv_base::FinalLink::Refuse, morv_base::FileOwner::Us);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return decode_record(*bytes);
}

Path source_folder(const Record& record) {
    return morv_base::parent_path(record.source);
}

// For example, source /home/a/x.txt with SetAside gives /home/a/.morv-transfer-source-<tag>.
Path source_side(const Record& record, WorkingKind kind, const Tag& tag) {
    return source_folder(record) / working_name(kind, tag);
}

void set_phase_hook(PhaseHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = std::move(hook);
}

// The hook is copied under the lock and called outside it, so the hook may itself call
// set_phase_hook without deadlocking.
void reached(Phase phase) {
    PhaseHook hook;
    {
        std::lock_guard lock(g_hook_mutex);
        hook = g_hook;
    }
    if (hook) {
        hook(phase);
    }
}

} // namespace file_explorer::fileops::journal
