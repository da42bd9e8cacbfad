// The transfer engine's failure paths: a destination that cannot be inspected, a placement
// that fails after the source was set aside (the copy is put back), and the texts that say
// where data stayed when clean-up fails too. Permission failures are real ones, so these run
// as an unprivileged user (root passes every permission check); a phase hook makes them happen
// at the step under test.
#include "child_process.hpp"
#include "fileops/transfer_journal.hpp"
#include "fileops/transfer_recovery.hpp"
#include "fileops_test_util.hpp"
#include "i18n/i18n.hpp"

using namespace fileops_test;
namespace fo = file_explorer::fileops;
namespace journal = file_explorer::fileops::journal;
using journal::Phase;

namespace {

// A read-only folder with contents: as an unprivileged user its move goes through staging.
std::string make_tree(const Path& tree) {
    fs::create_directories(tree / "sub");
    write_file(tree / "a.txt", "alpha");
    write_file(tree / "sub" / "b.txt", "beta");
    ::chmod((tree / "sub").c_str(), 0555);
    ::chmod(tree.c_str(), 0555);
    return tree_listing(tree);
}

// The one working item of the given kind in a folder.
std::optional<std::string> working_item(const Path& folder, std::string_view prefix) {
    for (const auto& name : names_in(folder)) {
        if (name.starts_with(prefix)) {
            return name;
        }
    }
    return std::nullopt;
}

// The staging folder's payload path as the texts name it.
std::string payload_in(const Path& dest) {
    auto name = working_item(dest, ".morv-transfer-");
    return name ? (dest / *name / "payload").string() : "(no staging in " + dest.string() + ")";
}

} // namespace

TEST(FileopsFailurePaths, AnUninspectableDestinationNamesThePathAndTheError) {
    TempDir dir;
    write_file(dir / "a.txt", "A");
    write_file(dir / "file.txt", "not a folder");
    fo::set_message_formatter([](std::string_view id, const fo::MessageArgs& args) {
        std::string out(id);
        for (const auto& [k, v] : args) {
            out += " " + k + "=" + v;
        }
        return out;
    });
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        auto result = fo::transfer(dir / "a.txt", dir / "file.txt", move);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, fo::ErrorKind::InspectFailed);
        EXPECT_EQ(result.error().message_id, "files-destination-inspect-failed");
        EXPECT_EQ(result.error().text,
                  "files-destination-inspect-failed path=" + (dir / "file.txt" / "a.txt").string() +
                      " error=Not a directory");
    }
    // The English text of the catalog, whatever the environment's language.
    fo::set_message_formatter([](std::string_view id, const fo::MessageArgs& args) {
        file_explorer::i18n::MessageArgs catalog_args;
        for (const auto& [k, v] : args) {
            catalog_args.emplace_back(k, v);
        }
        return file_explorer::i18n::format_message(file_explorer::i18n::default_language(), id,
                                                   &catalog_args);
    });
    auto result = fo::copy_item(dir / "a.txt", dir / "file.txt");
    fo::set_message_formatter(nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
              "Cannot check “" + (dir / "file.txt" / "a.txt").string() + "”: Not a directory");
    EXPECT_EQ(read_file(dir / "a.txt"), "A");
}

// Placement fails (the destination became read-only) after the source was set aside and
// removed: the staged copy is put back under the source's name, and the staging folder that
// can no longer be removed is named.
TEST(FileopsFailurePaths, PlacementFailingAfterTheSourceWentPutsTheCopyBack) {
    TempDir dir;
    EXPECT_EQ(run_unprivileged(
                  dir.path(),
                  [&]() -> std::string {
                      const std::string listing = make_tree(dir / "src" / "tree");
                      fs::create_directories(dir / "dest");
                      std::string payload;
                      journal::set_phase_hook([&](Phase phase) {
                          if (phase == Phase::SourceRemoved) {
                              payload = payload_in(dir / "dest");
                              ::chmod((dir / "dest").c_str(), 0555);
                          }
                      });
                      auto moved = fo::move_item(dir / "src" / "tree", dir / "dest");
                      journal::set_phase_hook(nullptr);
                      ::chmod((dir / "dest").c_str(), 0755);
                      if (moved) {
                          return "the move succeeded";
                      }
                      const std::string expected =
                          "Permission denied; private staging retained at " + payload +
                          ": Permission denied";
                      if (moved.error().text != expected) {
                          return "text: " + moved.error().text + "\nexpected: " + expected;
                      }
                      if (tree_listing(dir / "src" / "tree") != listing) {
                          return "the source was not put back whole";
                      }
                      if (!visible_names_in(dir / "dest").empty() ||
                          working_item(dir / "src", ".morv-transfer-")) {
                          return "something visible in the destination or left beside the source";
                      }
                      return {};
                  }),
              "");
}

// Placement fails and the source folder refuses the copy back as well: the text says where
// the staged data is, and once the process is gone a later recovery places it.
TEST(FileopsFailurePaths, ARestoreThatFailsTooKeepsTheStagedData) {
    TempDir dir;
    EXPECT_EQ(run_unprivileged(
                  dir.path(),
                  [&]() -> std::string {
                      const std::string listing = make_tree(dir / "src" / "tree");
                      fs::create_directories(dir / "dest");
                      std::string text = child_process::run([&]() -> std::string {
                          std::string payload;
                          journal::set_phase_hook([&](Phase phase) {
                              if (phase == Phase::SourceRemoved) {
                                  payload = payload_in(dir / "dest");
                                  ::chmod((dir / "dest").c_str(), 0555);
                                  ::chmod((dir / "src").c_str(), 0555);
                              }
                          });
                          auto moved = fo::move_item(dir / "src" / "tree", dir / "dest");
                          if (moved) {
                              return "the move succeeded";
                          }
                          const std::string expected =
                              "Permission denied; source restoration failed: Permission denied; "
                              "staged data retained at " +
                              payload;
                          return moved.error().text == expected
                                     ? ""
                                     : "text: " + moved.error().text + "\nexpected: " + expected;
                      });
                      if (!text.empty()) {
                          return text;
                      }
                      ::chmod((dir / "dest").c_str(), 0755);
                      ::chmod((dir / "src").c_str(), 0755);
                      if (exists_no_follow(dir / "src" / "tree")) {
                          return "a source appeared although its restore failed";
                      }
                      // The process that failed has ended: its staged data is placed.
                      auto report = fo::recover_interrupted_transfers(dir / "dest");
                      if (report != fo::RecoveryReport{1, 0, 0, 0}) {
                          return "recovery did not place the staged data";
                      }
                      if (tree_listing(dir / "dest" / "tree") != listing) {
                          return "the placed data is not whole";
                      }
                      if (working_item(dir / "dest", ".morv-transfer-") ||
                          working_item(dir / "src", ".morv-transfer-")) {
                          return "working items left behind";
                      }
                      return {};
                  }),
              "");
}

// The set-aside source cannot be removed (a folder inside belongs to someone else): the
// source is restored from the staged copy and the text names the partial quarantine.
TEST(FileopsFailurePaths, ASourceThatCannotBeRemovedIsRestoredAndItsRemainsNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the source a folder of another user";
    }
    TempDir dir;
    fs::create_directories(dir / "src" / "tree" / "theirs");
    write_file(dir / "src" / "tree" / "theirs" / "t.txt", "theirs");
    write_file(dir / "src" / "tree" / "mine.txt", "mine");
    fs::create_directories(dir / "dest");
    for (const Path& p :
         {dir / "src", dir / "src" / "tree", dir / "src" / "tree" / "mine.txt", dir / "dest"}) {
        ::chown(p.c_str(), kNobody, kNogroup);
    }
    ::chmod((dir / "src" / "tree").c_str(), 0555);
    const std::string listing = tree_listing(dir / "src" / "tree");
    EXPECT_EQ(
        run_unprivileged(dir.path(),
                         [&]() -> std::string {
                             auto moved = fo::move_item(dir / "src" / "tree", dir / "dest");
                             if (moved) {
                                 return "the move succeeded";
                             }
                             auto remains = working_item(dir / "src", ".morv-transfer-discard-");
                             if (!remains) {
                                 return "no partial quarantine: " + moved.error().text;
                             }
                             const std::string expected =
                                 "Permission denied; partial source quarantine retained at " +
                                 (dir / "src" / *remains).string() + ": Permission denied";
                             if (moved.error().text != expected) {
                                 return "text: " + moved.error().text + "\nexpected: " + expected;
                             }
                             if (tree_listing(dir / "src" / "tree") != listing) {
                                 return "the source was not restored whole";
                             }
                             if (!visible_names_in(dir / "dest").empty() ||
                                 working_item(dir / "dest", ".morv-transfer-")) {
                                 return "something left in the destination";
                             }
                             return {};
                         }),
        "");
}
