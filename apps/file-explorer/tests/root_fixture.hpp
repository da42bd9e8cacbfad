#pragma once
// A root widget over a fresh start folder for the command tests: a manual clock, its own
// configuration folder and a data folder (so the trash) inside the same temporary folder.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "layout_test_support.hpp"
#include "mount_table_fixture.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <morv_ui/layout.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace root_test {

namespace fs = std::filesystem;
using file_explorer::FileExplorerWidget;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

struct RootFixture {
    TempDir tmp;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "start").c_str()};
    test_support::TestMountTable mounts{tmp / "mounts"};
    std::unique_ptr<FileExplorerWidget> widget;
    // Widgets keep the measurer of their last layout, so it lives as long as the window.
    std::shared_ptr<morv_ui::TextRenderer> layout_text = morv_ui::TextRenderer::fixed_advance();

    explicit RootFixture(std::initializer_list<const char*> files = {}) {
        fs::create_directories(tmp / "start");
        for (const char* f : files) {
            write_file(start() / f, f);
        }
        widget = std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home",
                                                      morv_ui::UserDirs(), clock);
    }
    FileExplorerWidget& w() { return *widget; }
    fs::path start() const { return tmp / "start"; }
    fs::path trash() const { return tmp / "data" / "Trash" / "files"; }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : widget->entries()) {
            out.push_back(e.name);
        }
        return out;
    }
    size_t index_of(std::string_view name) const {
        const auto& entries = widget->entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no entry " << name;
        return entries.size();
    }
    // Selects exactly these entries (the last one gets the focus).
    void select(std::initializer_list<std::string_view> wanted) {
        widget->run_command(file_explorer::cmd::ContextSelect{std::nullopt});
        for (auto name : wanted) {
            widget->run_command(file_explorer::cmd::Click{index_of(name), true, false});
        }
    }
    std::string status() const { return widget->status_message().value_or("<none>"); }
    // Lays the window out as the window loop does: again while the structure is reported
    // dirty (the toolbar starts compact and reports the change of its first wide layout).
    void lay_out(float width = 1000, float height = 600) {
        ASSERT_TRUE(chrome_test::lay_out_root(*widget, width, height, layout_text.get()));
    }
};

// The names in a folder on disk, hidden ones included.
inline std::set<std::string> disk_names(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        out.insert(e.path().filename().string());
    }
    return out;
}

inline std::string msg(std::string_view id, const file_explorer::i18n::MessageArgs& args = {}) {
    return file_explorer::i18n::message_with_args(id, args);
}

} // namespace root_test
