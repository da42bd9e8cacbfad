#pragma once
// The demonstration documents: a one-page PDF whose bytes are fixed by its title, an EPUB 3
// book with a cover picture, and the version-history record of the history folder. Each is
// built in memory, byte for byte the same on every run.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::shots {

// A one-page PDF 1.4 with a coloured title band, grey text lines and two picture blocks.
std::string demo_pdf(std::string_view title);

// An EPUB 3 container: mimetype (stored), container, package document, one chapter and the
// cover picture (all Deflate-compressed).
std::expected<std::vector<uint8_t>, std::string> demo_epub(std::string_view title,
                                                           const std::vector<uint8_t>& cover_png);

// The history demonstration folder's file, its text and its history record.
inline constexpr std::string_view kHistoryFileName = "Launch brief.md";
inline constexpr std::string_view kHistoryFileText = "# Launch brief\n\nCurrent plan\n";
// The record's identity. Records are identified by UUID; a plain word would not be read as a
// history record, and the file would show none.
inline constexpr std::string_view kHistoryRecordId = "6f1c2a9e-3b7d-4e58-9a41-0c5d8e2b7f36";
// The history record as compact JSON text.
std::string demo_history_json();

} // namespace file_explorer::shots
