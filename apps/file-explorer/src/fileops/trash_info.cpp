// Reading and writing the trash's records: the Path= escaping, the deletion date, and the
// place a record may name (never "..", never outside the volume of a per-volume trash).
#include "fileops/trash_info.hpp"

#include <morv_base/hex.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/utf8.hpp>

#include <cctype>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::fileops::detail {

namespace {

constexpr size_t kMaxInfoSize = 64 * 1024;

std::string percent_encode(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool keep =
            std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (keep && c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// A recorded path: its escapes decoded, and never one with a NUL.
std::optional<std::string> percent_decode(std::string_view text) {
    auto out = morv_base::percent_decode(text);
    if (!out || morv_base::has_nul(*out)) {
        return std::nullopt;
    }
    return out;
}

std::string deletion_date_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "1970-01-01T00:00:00";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    }
    return text;
}

// Reads a record of the trash's "info" folder: a regular file, not a link, opened without
// blocking and read up to the cap.
std::optional<std::string> read_info(const TrashFolder& trash, const std::string& name) {
    if (trash.info() < 0) {
        return std::nullopt;
    }
    auto data = morv_base::read_small_file_at(trash.info(), name.c_str(), kMaxInfoSize,
                                              morv_base::FinalLink::Refuse);
    if (!data) {
        return std::nullopt;
    }
    return std::move(*data);
}

// Where an entry goes back to: an absolute path, confined to the volume of a per-volume
// trash. A record that names ".." or "." or leaves its volume is refused.
Result<Path> original_location(const TrashRoot& root, const std::string& raw_path) {
    auto bad = [&](std::string id, MessageArgs args) {
        return std::unexpected(message_error(ErrorKind::BadTrashEntry, std::move(id), args));
    };
    auto decoded = percent_decode(raw_path);
    if (!decoded || decoded->empty()) {
        return bad("files-trash-record-no-path", {});
    }
    const MessageArgs path_arg = {{"path", morv_base::lossy_utf8(*decoded)}};
    for (const auto& part : morv_base::path_components(*decoded)) {
        if (part == "..") {
            return bad("files-trash-record-path-not-allowed", path_arg);
        }
    }
    Path original(*decoded);
    if (root.top.empty()) {
        if (!original.is_absolute()) {
            return bad("files-trash-record-path-relative", path_arg);
        }
        return original;
    }
    if (!original.is_absolute()) {
        original = root.top / original;
    }
    if (!morv_base::is_same_or_under(original, root.top) ||
        morv_base::same_path(original, root.top)) {
        return bad("files-trash-record-outside-volume", path_arg);
    }
    return original;
}

// The fields of a record that count: the first Path= and DeletionDate= of the
// "[Trash Info]" group.
struct InfoFields {
    std::optional<std::string> raw_path;
    std::string deletion_date;
};

InfoFields parse_trash_info(std::string_view data) {
    InfoFields fields;
    bool in_group = false;
    size_t at = 0;
    while (at <= data.size()) {
        size_t end = data.find('\n', at);
        std::string_view line(data.data() + at,
                              (end == std::string_view::npos ? data.size() : end) - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() == '[') {
            in_group = line == "[Trash Info]";
        } else if (in_group && line.starts_with("Path=") && !fields.raw_path) {
            fields.raw_path = std::string(line.substr(5));
        } else if (in_group && line.starts_with("DeletionDate=") && fields.deletion_date.empty()) {
            fields.deletion_date = std::string(line.substr(13));
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return fields;
}

// The path a record keeps: relative to the volume's top in a per-volume trash, so the trash
// stays valid wherever the volume is mounted.
std::string recorded_path(const TrashRoot& root, const Path& original) {
    if (root.top.empty()) {
        return original.native();
    }
    auto parts = morv_base::path_components(original.native());
    auto top_parts = morv_base::path_components(root.top.native());
    std::string recorded;
    for (size_t i = top_parts.size(); i < parts.size(); ++i) {
        if (!recorded.empty()) {
            recorded += '/';
        }
        recorded += parts[i];
    }
    return recorded;
}

} // namespace

std::string trash_info_text(const TrashRoot& root, const Path& original) {
    return "[Trash Info]\nPath=" + percent_encode(recorded_path(root, original)) +
           "\nDeletionDate=" + deletion_date_now() + "\n";
}

std::expected<void, std::error_code>
write_trash_info(const TrashFolder& trash, const std::string& trash_name, std::string_view text) {
    const std::string name = info_name(trash_name);
    Fd fd(::openat(trash.info(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    if (!fd) {
        return std::unexpected(errno_code());
    }
    auto fail = [&](std::error_code failure) -> std::expected<void, std::error_code> {
        ::unlinkat(trash.info(), name.c_str(), 0);
        return std::unexpected(failure);
    };
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = ::write(fd.get(), text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return fail(put < 0 ? errno_code() : errno_code(EIO));
        }
        done += static_cast<size_t>(put);
    }
    if (::close(fd.release()) != 0) {
        return fail(errno_code());
    }
    return {};
}

std::optional<TrashEntry> read_trash_entry(const TrashFolder& trash, const std::string& trash_name,
                                           std::optional<Error>* why) {
    const TrashRoot& root = trash.root();
    TrashEntry entry;
    entry.trash_name = trash_name;
    entry.trash_root = root.root;
    entry.volume_top = root.top;
    entry.item_path = trash_item_path(root, trash_name);
    entry.info_path = trash_info_path(root, trash_name);
    auto data = read_info(trash, info_name(trash_name));
    if (!data) {
        return std::nullopt;
    }
    InfoFields fields = parse_trash_info(*data);
    entry.deletion_date = std::move(fields.deletion_date);
    if (!fields.raw_path) {
        return std::nullopt;
    }
    auto original = original_location(root, *fields.raw_path);
    if (!original) {
        if (why != nullptr) {
            *why = original.error();
        }
        return std::nullopt;
    }
    entry.original_path = *original;
    return entry;
}

} // namespace file_explorer::fileops::detail
