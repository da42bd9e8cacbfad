// The user's standard folders read from a user-dirs.dirs that is no file: a pipe or a link to
// an endless device gives the defaults at once, with one line that says why.
#include <morv_ui/user_dirs.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace morv_ui;

TEST(UserDirsFile, ThatIsNoFileGivesTheDefaults) {
    test_support::TempDir tmp;
    const auto home = tmp / "home";
    const auto config = tmp / "config";
    std::filesystem::create_directories(home / "Music");
    std::filesystem::create_directories(config);
    test_support::ScopedEnv home_env("HOME", home.c_str());
    test_support::ScopedEnv config_env("XDG_CONFIG_HOME", config.c_str());
    test_support::ScopedEnv morv_home("MORV_HOME", nullptr);
    std::vector<std::string> lines;
    diag::set_sink(
        [](std::string_view line, void* out) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(line);
        },
        &lines);

    // A link to the real file (a dotfiles folder) is read.
    test_support::write_file(tmp / "dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    std::filesystem::create_symlink(tmp / "dirs", config / "user-dirs.dirs");
    EXPECT_EQ(UserDirs::from_system().classify(home / "Music"), FolderClass::Music);
    EXPECT_TRUE(lines.empty());

    std::filesystem::remove(config / "user-dirs.dirs");
    ASSERT_EQ(::mkfifo((config / "user-dirs.dirs").c_str(), 0600), 0);
    const UserDirs from_pipe = UserDirs::from_system(); // no writer: it must not wait for one
    EXPECT_EQ(from_pipe.home(), home);
    EXPECT_TRUE(from_pipe.all_places().empty());

    std::filesystem::remove(config / "user-dirs.dirs");
    std::filesystem::create_symlink("/dev/zero", config / "user-dirs.dirs");
    const UserDirs from_zero = UserDirs::from_system();
    EXPECT_EQ(from_zero.home(), home);
    EXPECT_TRUE(from_zero.all_places().empty());
    diag::set_sink(nullptr, nullptr);

    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find("user-dirs.dirs not read"), std::string::npos) << line;
        EXPECT_NE(line.find("not a regular file"), std::string::npos) << line;
    }
}
