#pragma once
// Reading a small file that someone else may have put in place: settings, state, records,
// the kernel's tables. Opened without blocking (a named pipe in its place must not hang the
// caller), accepted only when the opened file is a regular file, and read up to a cap
// whatever size it claims (a link to /dev/zero must not grow memory without bound).
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace morv_base {

// Whether a symbolic link at the path itself is followed. A settings file may well be a link
// to the real file (a dotfiles folder); a record inside our own folders never is.
enum class FinalLink { Follow, Refuse };

// Whose file is accepted: anyone's, or only one the process's user owns (a record in a folder
// someone else could write to must be our own).
enum class FileOwner { Anyone, Us };

struct SmallFileError {
    enum class Kind {
        Missing,    // nothing at the path (ENOENT)
        NotRegular, // a folder, device, pipe or socket
        TooLarge,   // more than the cap
        Foreign,    // owned by another user where only our own file is taken
        Unreadable, // any other system error (`error` holds errno; ELOOP for a refused link)
    };
    Kind kind = Kind::Unreadable;
    int error = 0;
    size_t cap = 0;
    // "not a regular file", "larger than N bytes", "owned by another user" or the system's text.
    std::string text() const;
};

// The whole file, at most `cap` bytes.
std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& path,
                                                           size_t cap, FinalLink link);

// The same for the file `name` in the open folder `dir`.
std::expected<std::string, SmallFileError> read_small_file_at(int dir, const char* name, size_t cap,
                                                              FinalLink link,
                                                              FileOwner owner = FileOwner::Anyone);

} // namespace morv_base
