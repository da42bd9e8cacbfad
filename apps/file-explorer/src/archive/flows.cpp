// The user-level flows over the archive operations: extract the selected archives next to
// themselves, and compress the selection into a ZIP, each ending in one status message.
#include "archive/archive.hpp"
#include "archive/internal.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <limits>

namespace file_explorer::archive {

namespace {

void strip_all(std::string& name, std::string_view suffix) {
    while (name.size() >= suffix.size() && name.ends_with(suffix)) {
        name.resize(name.size() - suffix.size());
    }
}

// The file stem the usual way: "report.pdf" -> "report", ".bashrc" -> ".bashrc".
std::string file_stem(const std::string& name) {
    if (name == "..") {
        return {};
    }
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return name;
    }
    return name.substr(0, dot);
}

// Candidates `first`, then `numbered(n)` for n = 2, 3, ... until one does not exist; the
// counter stops at the largest 32-bit value, whose candidate is then returned as it is.
template <typename Numbered>
std::filesystem::path first_free(std::filesystem::path first, Numbered numbered) {
    std::filesystem::path candidate = std::move(first);
    for (uint32_t n = 2; detail::exists_following(candidate); ++n) {
        candidate = numbered(n);
        if (n == std::numeric_limits<uint32_t>::max()) {
            break;
        }
    }
    return candidate;
}

} // namespace

std::string extract_base_name(const std::filesystem::path& archive) {
    std::string name = morv_base::last_component(archive.native());
    if (!morv_base::is_valid_utf8(name)) {
        return "Archive";
    }
    strip_all(name, ".gz");
    strip_all(name, ".tar");
    strip_all(name, ".zip");
    // ".zip" alone would otherwise name the archive's own folder.
    return name.empty() ? "Archive" : name;
}

std::filesystem::path numbered_folder_target(const std::filesystem::path& folder,
                                             std::string_view base) {
    const std::string b(base);
    return first_free(folder / b,
                      [&](uint32_t n) { return folder / (b + " " + std::to_string(n)); });
}

std::string compress_base_name(std::span<const std::filesystem::path> selection) {
    if (selection.size() == 1) {
        std::string stem = file_stem(morv_base::last_component(selection[0].native()));
        if (!stem.empty() && morv_base::is_valid_utf8(stem)) {
            return stem;
        }
    }
    return "Archive";
}

std::filesystem::path numbered_zip_target(const std::filesystem::path& folder,
                                          std::string_view base) {
    const std::string b(base);
    return first_free(folder / (b + ".zip"),
                      [&](uint32_t n) { return folder / (b + " " + std::to_string(n) + ".zip"); });
}

FlowStatus extract_archives_here(std::span<const std::filesystem::path> selection,
                                 const std::filesystem::path& current_folder) {
    std::vector<std::filesystem::path> archives;
    for (const auto& path : selection) {
        if (is_supported_archive(path)) {
            archives.push_back(path);
        }
    }
    if (archives.empty()) {
        return FlowStatus{"files-archive-select", {}, false, true};
    }
    uint64_t count = 0;
    std::vector<ArchiveFailure> failures;
    for (const auto& archive : archives) {
        std::filesystem::path parent = morv_base::parent_path(archive);
        if (parent.empty()) {
            parent = current_folder;
        }
        std::filesystem::path target = numbered_folder_target(parent, extract_base_name(archive));
        auto result = extract_archive(archive, target);
        if (result) {
            uint64_t n = result->size();
            count = count > std::numeric_limits<uint64_t>::max() - n
                        ? std::numeric_limits<uint64_t>::max()
                        : count + n;
        } else {
            failures.push_back({morv_base::lossy_utf8(morv_base::last_component(archive.native())),
                                result.error()});
        }
    }
    if (failures.empty()) {
        return FlowStatus{"files-archive-extracted", {{"count", count}}, true};
    }
    // Nothing extracted is a failure, not a count of none; some extracted keeps the count.
    if (failures.size() < archives.size()) {
        return FlowStatus{
            "files-archive-extracted-partial", {{"count", count}}, true, true, std::move(failures)};
    }
    if (failures.size() == 1) {
        return FlowStatus{"files-archive-extract-failed",
                          {{"name", failures[0].name}, {"error", failures[0].error}},
                          false,
                          true};
    }
    return FlowStatus{"files-archive-extract-failed-several",
                      {{"count", uint64_t{failures.size()}}},
                      false,
                      true,
                      std::move(failures)};
}

FlowStatus compress_here(std::span<const std::filesystem::path> selection,
                         const std::filesystem::path& current_folder) {
    if (selection.empty()) {
        return FlowStatus{"files-archive-select-compress", {}, false, true};
    }
    const std::string base = compress_base_name(selection);
    // A name taken between the probe and the final rename moves on to the next free one.
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path target = numbered_zip_target(current_folder, base);
        auto created = create_zip(selection, target);
        if (created) {
            std::string name = morv_base::lossy_utf8(morv_base::last_component(target.native()));
            return FlowStatus{"files-archive-created", {{"name", name}}, true};
        }
        if (created.error().kind != CreateZipError::Kind::DestinationExists || attempt == 2) {
            return FlowStatus{
                "files-archive-create-failed", {{"error", created.error().text}}, false, true};
        }
    }
}

} // namespace file_explorer::archive
