#include "desktop/opener.hpp"

#include "archive/archive.hpp"
#include "desktop/spawn.hpp"

#include <morv_base/path_components.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace file_explorer::desktop {

namespace {

struct OpenerSlot {
    DocumentOpener opener;
    bool in_call = false;
};

OpenerSlot& opener_slot() {
    thread_local OpenerSlot slot;
    return slot;
}

// The registered opener's answer; not handled without one. The opener is held for the
// length of its call: an opener that opens paths through open_path_or_document itself gets
// an error rather than an endless recursion.
std::expected<DocumentOpenerAnswer, std::string>
ask_document_opener(const std::filesystem::path& path) {
    OpenerSlot& slot = opener_slot();
    if (!slot.opener) {
        return DocumentOpenerAnswer::not_handled();
    }
    if (slot.in_call) {
        return std::unexpected("the document opener is already opening a path");
    }
    slot.in_call = true;
    struct Release {
        OpenerSlot& slot;
        ~Release() { slot.in_call = false; }
    } release{slot};
    try {
        return slot.opener(path);
    } catch (const std::exception& e) {
        return std::unexpected(std::string("the document opener failed: ") + e.what());
    } catch (...) {
        return std::unexpected("the document opener failed");
    }
}

bool is_folder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What lies at `inner` inside an archive: a folder entry, a file entry, or a folder implied
// by deeper entries. The first entry with exactly that path decides.
enum class InnerKind { Folder, File, Missing };

InnerKind inner_kind(const std::vector<archive::ArchiveEntry>& entries,
                     const std::filesystem::path& inner) {
    for (const auto& entry : entries) {
        if (morv_base::same_path(entry.path, inner)) {
            return entry.is_dir ? InnerKind::Folder : InnerKind::File;
        }
    }
    const bool implied = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
        return morv_base::is_same_or_under(entry.path, inner);
    });
    return implied ? InnerKind::Folder : InnerKind::Missing;
}

} // namespace

void set_document_opener(DocumentOpener opener) {
    opener_slot().opener = std::move(opener);
}

std::expected<OpenOutcome, std::string> open_path_or_document(const std::filesystem::path& path,
                                                              OpenerWatch watch) {
    if (auto location = archive::find_containing_archive(path)) {
        if (morv_base::path_components(location->inner.native()).empty()) {
            return OpenOutcome::browse_to(path);
        }
        auto entries = archive::read_archive_entries(location->archive);
        if (!entries) {
            return std::unexpected(entries.error());
        }
        if (inner_kind(*entries, location->inner) == InnerKind::Folder) {
            return OpenOutcome::browse_to(path);
        }
        // Nothing inside an archive is extracted behind the user's back.
        return OpenOutcome::inside_archive();
    }
    if (is_folder(path)) {
        return OpenOutcome::browse_to(path);
    }
    auto answer = ask_document_opener(path);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    switch (answer->kind) {
    case DocumentOpenerAnswer::Kind::NotHandled:
        if (auto started = open_with_default_application(path, std::move(watch)); !started) {
            return std::unexpected(started.error());
        }
        return OpenOutcome::launched();
    case DocumentOpenerAnswer::Kind::HandledWithText:
        return OpenOutcome::status_text(std::move(answer->text));
    case DocumentOpenerAnswer::Kind::Handled:
        return OpenOutcome::opened();
    }
    return OpenOutcome::opened();
}

std::expected<void, std::string> open_with_default_application(const std::filesystem::path& path,
                                                               OpenerWatch watch) {
    if (path.empty()) {
        return std::unexpected("no file to open");
    }
    // An absolute path begins with "/", so a name such as "-h" can't be read as an option.
    std::error_code ec;
    const std::filesystem::path absolute =
        path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    auto program = find_program("xdg-open");
    if (!program) {
        return std::unexpected("program not found: xdg-open");
    }
    const SpawnRequest request{*program, {"xdg-open", absolute.native()}, std::nullopt};
    if (!watch.on_exit) {
        return spawn_detached(request);
    }
    auto clock = watch.clock ? std::move(watch.clock) : morv_base::system_clock();
    const auto started = clock->now();
    auto watched = spawn_watched(request);
    if (!watched) {
        return std::unexpected(watched.error());
    }
    // The opener may run as long as the application it starts: wait for it off the UI thread.
    auto report = std::make_shared<ExitReport>(std::move(*watched));
    try {
        std::thread([report, on_exit = std::move(watch.on_exit), clock, started] {
            try {
                auto status = report->wait();
                if (status && clock->now() - started < kOpenerVerdictWindow) {
                    on_exit(*status);
                }
            } catch (...) {
                // A handler's failure ends only this wait.
            }
        }).detach();
    } catch (...) {
        // No thread: the file is being opened all the same, only its end goes unreported.
    }
    return {};
}

std::expected<void, std::string> open_terminal_in(const std::filesystem::path& folder) {
    const char* program = find_program("terminal") ? "terminal" : "x-terminal-emulator";
    return spawn_in_folder(program, folder);
}

} // namespace file_explorer::desktop
