// A folder whose reading fails part-way (an I/O error on a failing disk, a network folder
// gone) is the folder's load error, never a shorter list shown as if it were complete. This
// program wraps the system's readdir so that it fails after a chosen number of entries of
// one chosen folder; every other folder reads as usual.
#include "folder/listing.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <optional>
#include <sys/stat.h>

namespace {

struct Failure {
    dev_t dev = 0;
    ino_t ino = 0;
    int after = 0; // entries handed out before the error
    int error = EIO;
    int seen = 0;
};
std::optional<Failure> g_failure;

} // namespace

extern "C" struct dirent* readdir(DIR* dir) {
    using Real = struct dirent* (*)(DIR*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readdir"));
    if (g_failure) {
        struct stat st {};
        if (::fstat(::dirfd(dir), &st) == 0 && st.st_dev == g_failure->dev &&
            st.st_ino == g_failure->ino && g_failure->seen++ >= g_failure->after) {
            errno = g_failure->error;
            return nullptr;
        }
    }
    return real(dir);
}

TEST(ListingReadError, AFailureAfterAnyNumberOfEntriesIsTheFoldersError) {
    test_support::TempDir tmp;
    for (int i = 0; i < 10; ++i) {
        test_support::write_file(tmp / ("f" + std::to_string(i) + ".txt"), "x");
    }
    struct stat st {};
    ASSERT_EQ(::stat(tmp.path().c_str(), &st), 0);
    struct Case {
        int after;
        int error;
    };
    // "." and ".." count among the entries read, so 0 fails before any file and 7 midway.
    for (const Case c : {Case{0, EIO}, Case{7, EIO}, Case{3, ENOENT}}) {
        SCOPED_TRACE("after " + std::to_string(c.after));
        g_failure = Failure{st.st_dev, st.st_ino, c.after, c.error, 0};
        auto listed = file_explorer::folder::list_entries(tmp.path(), false);
        g_failure.reset();
        ASSERT_FALSE(listed.has_value()) << listed->size() << " entries shown as complete";
        EXPECT_EQ(listed.error(), std::strerror(c.error));
    }
    auto whole = file_explorer::folder::list_entries(tmp.path(), false);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(whole->size(), 10u);
}
