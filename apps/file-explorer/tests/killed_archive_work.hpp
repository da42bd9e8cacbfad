#pragma once
// Archive working items as a crash leaves them: a child process starts creating a ZIP or
// extracting an archive and is killed (SIGKILL) the moment its working item is recorded, so
// the item and its record stay behind with a creator that no longer runs.
#include "archive/archive.hpp"
#include "archive/leftovers.hpp"
#include "archive/leftovers_journal.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace killed_archive_work {

namespace fs = std::filesystem;

enum class Operation { CreateZip, Extract };

inline std::set<std::string> working_names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (file_explorer::archive::parse_leftover_name(name)) {
            names.insert(name);
        }
    }
    return names;
}

// Runs `operation` towards `target` in a child killed once its working item is recorded;
// `input` is what goes into the ZIP, or the archive that is extracted. Returns the working
// item's name beside the target, or an empty name (with a test failure) when none was left.
inline std::string killed_mid_way(Operation operation, const fs::path& input,
                                  const fs::path& target) {
    const fs::path folder = target.parent_path();
    fs::create_directories(folder);
    const auto before = working_names_in(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        file_explorer::archive::journal::set_recorded_hook([] { ::raise(SIGKILL); });
        if (operation == Operation::CreateZip) {
            (void)file_explorer::archive::create_zip(std::span(&input, 1), target);
        } else {
            (void)file_explorer::archive::extract_archive(input, target);
        }
        ::_exit(0); // never recorded: no working item is left
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not killed";
    for (const auto& name : working_names_in(folder)) {
        if (!before.contains(name)) {
            return name;
        }
    }
    ADD_FAILURE() << "no working item was left in " << folder;
    return {};
}

} // namespace killed_archive_work
