#pragma once
// The toolkit's icon set: icons are numbered by an 8-bit code and drawn as vector strokes in a
// square box, in one colour, with a given stroke width. Icons by path pick a code from the
// folder flag and the file's extension.
#include <morv_ui/color.hpp>
#include <morv_ui/geometry.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace morv_ui {

class Scene;

namespace icons {

// Icon codes used by the file manager.
inline constexpr uint8_t kCloudDone = 0x0B; // durably replicated
inline constexpr uint8_t kMusic = 0x17;     // music folder (a folder with a note)
inline constexpr uint8_t kHome = 0x1B;
inline constexpr uint8_t kFolder = 0x1E;
inline constexpr uint8_t kWarning = 0x1F;   // load error
inline constexpr uint8_t kPictures = 0x21;  // pictures folder (a folder with a landscape)
inline constexpr uint8_t kVideos = 0x22;    // videos folder (a folder with a play mark)
inline constexpr uint8_t kDocuments = 0x23; // documents folder (a folder with text lines)
inline constexpr uint8_t kBack = 0x26;
inline constexpr uint8_t kForward = 0x27;
inline constexpr uint8_t kUp = 0x28;
inline constexpr uint8_t kTrash = 0x30;
inline constexpr uint8_t kPin = 0x36;         // pinned offline
inline constexpr uint8_t kRootDrive = 0x38;   // the file-system root
inline constexpr uint8_t kCheck = 0x39;       // available locally
inline constexpr uint8_t kCloud = 0x46;       // replica not durable / unknown
inline constexpr uint8_t kCloudOnline = 0x47; // workspace, online only
inline constexpr uint8_t kSort = 0x48;
inline constexpr uint8_t kClock = 0x4C; // queued, verifying
inline constexpr uint8_t kMore = 0x4F;  // view options
inline constexpr uint8_t kUpload = 0x51;
inline constexpr uint8_t kError = 0x56;    // transfer failure
inline constexpr uint8_t kDownload = 0x57; // downloading, extract
// Icons the toolkit uses for files and its own chrome.
inline constexpr uint8_t kClose = 0x60;
inline constexpr uint8_t kFile = 0x61;
inline constexpr uint8_t kFileText = 0x62;
inline constexpr uint8_t kArchive = 0x63;
inline constexpr uint8_t kCode = 0x64;
inline constexpr uint8_t kSpreadsheet = 0x65;
inline constexpr uint8_t kPresentation = 0x66;
inline constexpr uint8_t kPdf = 0x67;
inline constexpr uint8_t kDownloadsFolder = 0x68;
inline constexpr uint8_t kDesktop = 0x69;
inline constexpr uint8_t kRemoteFolder = 0x6A;
inline constexpr uint8_t kSearch = 0x6B;
inline constexpr uint8_t kPlus = 0x6C;
inline constexpr uint8_t kChevronRight = 0x6D;
inline constexpr uint8_t kList = 0x6E;
inline constexpr uint8_t kGrid = 0x6F;
inline constexpr uint8_t kShare = 0x70;
inline constexpr uint8_t kHistory = 0x71;
inline constexpr uint8_t kTemplates = 0x72;
inline constexpr uint8_t kPublic = 0x73;
// Files by what they hold (the folder icons above carry the same pictures as emblems).
inline constexpr uint8_t kImageFile = 0x74;
inline constexpr uint8_t kAudioFile = 0x75;
inline constexpr uint8_t kVideoFile = 0x76;
// The scroll arrows of a menu taller than the window.
inline constexpr uint8_t kChevronUp = 0x77;
inline constexpr uint8_t kChevronDown = 0x78;
inline constexpr uint8_t kEmpty = 0x00; // draws nothing

struct Icon {
    uint8_t code = kFile;
    bool operator==(const Icon&) const = default;
};

// The icon for a path: folders by their name (Desktop, Downloads...) else the plain folder,
// files by extension.
Icon icon_for_path(const std::filesystem::path& path, bool is_dir);
// The icon of a name ("folder", "file", "remote-folder", "trash", "home", "close"...);
// the plain file icon for an unknown name.
Icon icon_by_name(std::string_view name);
// The name icon_by_name knows a code by; none for a code without a name.
std::optional<std::string_view> icon_name(uint8_t code);
// Records the icon in the box with the colour and stroke width.
void draw_icon(Scene& scene, Icon icon, const Rect& box, Color color, double stroke_width);

} // namespace icons

} // namespace morv_ui
