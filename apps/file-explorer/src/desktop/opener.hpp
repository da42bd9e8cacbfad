#pragma once
// Opening an item, one routine for the whole window: folders, archives and folders inside
// archives are browsed; any other file goes to the document opener that the host registered
// for this thread, or to the desktop's default application. Also the terminal command.
#include <morv_base/clock.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace file_explorer::desktop {

// What opening a path asks of the window: browse a folder (or a folder inside an archive),
// show the document opener's text, tell the user that a file inside an archive must be
// extracted first, nothing more because the document opener took the file, or wait for the
// desktop's default-application opener, which says only by how it ends whether an
// application took the file (its end goes to the watch given to the open).
struct OpenOutcome {
    enum class Kind : uint8_t { Browse, Status, InsideArchive, Opened, Launched };
    Kind kind = Kind::Opened;
    std::filesystem::path browse;
    std::string status;

    static OpenOutcome browse_to(std::filesystem::path path) {
        return {Kind::Browse, std::move(path), {}};
    }
    static OpenOutcome status_text(std::string text) { return {Kind::Status, {}, std::move(text)}; }
    static OpenOutcome opened() { return {}; }
    static OpenOutcome launched() { return {Kind::Launched, {}, {}}; }
    static OpenOutcome inside_archive() { return {Kind::InsideArchive, {}, {}}; }
};

// What a document opener did with a path.
struct DocumentOpenerAnswer {
    enum class Kind : uint8_t {
        NotHandled = 0,      // left to the desktop's default application
        Handled = 1,         // opened; nothing more to do
        HandledWithText = 2, // opened; `text` becomes the status message
    };
    Kind kind = Kind::NotHandled;
    std::string text;

    static DocumentOpenerAnswer not_handled() { return {}; }
    static DocumentOpenerAnswer handled() { return {Kind::Handled, {}}; }
    static DocumentOpenerAnswer handled_with_text(std::string text) {
        return {Kind::HandledWithText, std::move(text)};
    }
};

using DocumentOpener = std::function<DocumentOpenerAnswer(const std::filesystem::path&)>;

// The opener registered for the current thread (document_opener_hook); an empty function
// removes it. Without one every file goes to the desktop's default application.
void set_document_opener(DocumentOpener opener);

// Called on a thread of its own with the exit status of the default-application opener once
// it ended (xdg-open: 0 done, 1 bad arguments, 2 no such file, 3 no application for the file,
// 4 the application failed).
using OpenerExitHandler = std::function<void(int status)>;

// How long after its start an opener's end still says whether the file could be opened. The
// opener may stay as long as the application it started: an end after this is a viewer that
// showed the file and was closed (or killed), whatever its status, and is not reported.
inline constexpr std::chrono::seconds kOpenerVerdictWindow{3};

// What watches the default-application opener: the handler of its end and the clock that
// tells whether that end came within kOpenerVerdictWindow.
struct OpenerWatch {
    OpenerExitHandler on_exit;
    std::shared_ptr<const morv_base::Clock> clock = morv_base::system_clock();
};

// Folders and archives come back to be browsed; other files go to the document opener or
// the default application. Archive read errors and start errors come back as text; how the
// default application's opener ended soon after its start goes to the watch's `on_exit` when
// one is given.
std::expected<OpenOutcome, std::string> open_path_or_document(const std::filesystem::path& path,
                                                              OpenerWatch watch = {});

// The desktop's default application for a file, started as `xdg-open <absolute path>`. With
// an `on_exit`, a detached thread waits for the opener to end and hands it the exit status
// when it ended within kOpenerVerdictWindow of the start.
std::expected<void, std::string> open_with_default_application(const std::filesystem::path& path,
                                                               OpenerWatch watch = {});

// Starts "terminal" in the current folder; the Debian desktop's `x-terminal-emulator` stands
// in when no "terminal" is on the search path.
std::expected<void, std::string> open_terminal_in(const std::filesystem::path& folder);

} // namespace file_explorer::desktop
