// The two embedded catalogs: both parse completely, define the same ids in the same order
// under the same headings, use the same variables and selectors per message, and cover every
// message id that the program's sources look up.
#include "i18n/fluent.hpp"
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

using namespace file_explorer::i18n;

namespace {

// Formats each parse error as "line N: message" on its own line, for the failure message.
std::string parse_errors_text(const FluentResource& r) {
    std::string out;
    for (const auto& e : r.errors) {
        out += "line " + std::to_string(e.line) + ": " + e.message + "\n";
    }
    return out;
}

// Counts select expressions among the pattern's own elements only; a select nested inside a
// variant's value is not counted. The English and German counts must match per message.
int count_selects(const fluent_ast::Pattern& p) {
    int n = 0;
    for (const auto& el : p.elements) {
        if (!el.is_text && el.expression->kind == fluent_ast::Expression::Kind::Select) {
            ++n;
        }
    }
    return n;
}

// The message ids that the window's parts and the programs answered in English rely on, by
// section and in catalog order, separated by spaces. Neither catalog may lose one: a missing
// id shows as the id itself.
const std::pair<const char*, const char*> kRequiredIds[] = {
    {"Before the first section", "files-time-unknown"},
    {"Keyboard shortcuts",
     "files-shortcuts-title files-shortcuts-summary files-shortcuts-primary "
     "files-shortcuts-navigate files-shortcuts-grid files-shortcuts-open "
     "files-shortcuts-location files-shortcuts-new-folder files-shortcuts-edit "
     "files-shortcuts-hidden files-shortcuts-size files-shortcuts-context "
     "files-shortcuts-close"},
    {"Availability actions and status",
     "files-keep-offline files-use-automatic-storage files-pinned-by-parent "
     "files-retry-download files-free-local-space files-no-pin-needed files-no-direct-pin "
     "files-keeping-offline files-using-automatic files-offline-policy-failed "
     "files-no-retryable-transfer files-retrying-transfers files-retry-failed "
     "files-no-local-space-releasable files-freeing-local-space files-free-local-space-failed "
     "files-eviction-needs-confirmation files-destructive-eviction-title "
     "files-destructive-eviction-summary files-destructive-eviction-no-replica "
     "files-destructive-eviction-loss files-destructive-eviction-protected "
     "files-destructive-eviction-confirm files-destructive-eviction-started "
     "files-permanent-delete-title files-permanent-delete-summary files-permanent-delete-loss "
     "files-permanent-delete-confirm files-empty-trash-title files-empty-trash-summary "
     "files-empty-trash-confirm"},
    {"Properties and availability sheet",
     "files-property-collaborative-record files-property-content files-residency-metadata-only "
     "files-residency-partly-local files-residency-local files-property-on-device "
     "files-property-sharing files-property-history files-properties-collab-summary "
     "files-availability-title files-availability-title-short files-not-stored "
     "files-partly-stored files-stored files-kept-offline-parent files-kept-offline "
     "files-automatic-storage files-replica-unverified files-replica-counts "
     "files-transfer-state files-transfer-idle files-transfer-queued "
     "files-transfer-downloading files-transfer-uploading files-transfer-verifying"},
    {"Sharing",
     "files-search-collaborative-records files-search-record-provenance "
     "files-copy-one-time-link files-share-composer-named files-share-composer-link "
     "files-share-choice-view files-share-choice-edit files-share-choice-day "
     "files-share-choice-week files-share-choice-month files-share-choice-never "
     "files-share-choice-one-use files-share-choice-bounded-uses files-share-creating "
     "files-share-invalid-options files-share-link-needs-expiry files-share-invalid-uses "
     "files-share-recipient-unreachable files-sharing-access files-share-with "
     "files-revoke-subject files-shared-link files-share-link-pending "
     "files-share-change-pending files-select-collaborative-file files-select-shared-file "
     "files-sharing-unavailable files-creating-one-use-link files-share-with-progress "
     "files-revoking-access files-not-shared files-anyone-link files-can-view files-can-edit "
     "files-grant-active files-grant-expired files-grant-revoked files-grant-exhausted "
     "files-no-expiry files-expires files-share-grant-line files-sharing-title "
     "files-certified-devices files-certified-device-detail files-device-cap-own "
     "files-device-cap-admit files-device-cap-host files-device-cap-read-all "
     "files-device-cap-member files-sharing-summary files-link-copied files-share-created "
     "files-share-created-pending files-share-created-delivered files-access-revoked "
     "files-share-inactive"},
    {"History and conflict resolution",
     "files-version-history files-restore-previous files-resolve-keep-current "
     "files-resolve-use-other files-history-version-line files-history-older "
     "files-conflict-needs-review files-conflict-resolved-strategy files-conflict-resolved "
     "files-strategy-keep-current files-strategy-use-other files-strategy-keep-both "
     "files-strategy-merge files-conflict-line files-conflict-resolve-hint "
     "files-conflict-unsupported-hint files-history-title files-history-summary "
     "files-history-change-pending files-select-file-with-history files-version-restored "
     "files-restoring-version files-keeping-current files-applying-other "
     "files-merging-versions files-merge-review-menu files-merge-review-title "
     "files-merge-review-summary files-merge-review-checking "
     "files-merge-review-checking-detail files-merge-review-safe "
     "files-merge-review-needs-review files-merge-review-unavailable "
     "files-merge-review-no-apply files-merge-review-incoming files-merge-review-diff "
     "files-merge-review-guard files-merge-review-undo files-merge-apply-safe "
     "files-merge-apply-safe-detail files-conflict-workflow-required "
     "files-conflict-resolved-signed files-history-change-saved files-history-action-created "
     "files-history-action-edited files-history-action-renamed files-history-action-moved "
     "files-history-action-deleted files-history-action-conflict-resolved "
     "files-history-action-restored files-history-action-changed files-history-current-version "
     "files-history-timeline-detail files-history-preview-title files-history-compare-title "
     "files-history-selected-action files-history-selected-by files-history-selected-at "
     "files-history-version-id files-history-content-identity files-history-metadata-identity "
     "files-history-no-content files-history-compare-content files-history-compare-metadata "
     "files-history-same files-history-different files-history-show-activity "
     "files-history-compare files-history-hide-compare files-history-restore-selected "
     "files-history-current-version-label files-history-timeline-a11y "
     "files-history-timeline-a11y-item"},
    {"Accessible collaborative state",
     "files-a11y-transfer-failed files-a11y-transfer-queued files-a11y-downloading "
     "files-a11y-uploading files-a11y-verifying files-a11y-online-only "
     "files-a11y-partly-offline files-a11y-available-offline files-a11y-kept-offline-parent "
     "files-a11y-kept-offline files-a11y-replica-unknown files-a11y-durably-replicated "
     "files-a11y-not-durably-replicated files-a11y-shared-recipients "
     "files-a11y-version-conflict"},
    {"Service and received-share errors/status",
     "files-history-encode-failed files-history-request-too-large files-history-restore-failed "
     "files-conflict-strategy-unsupported files-conflict-encode-failed "
     "files-conflict-request-too-large files-conflict-resolve-failed "
     "files-share-wrong-response files-share-runtime-failed files-share-unavailable-error "
     "files-share-encode-failed files-share-request-too-large files-share-request-failed "
     "files-share-flush-failed files-share-no-response files-share-response-too-large "
     "files-share-response-truncated files-share-response-invalid files-share-refused "
     "files-received-refused files-received-retry-refused files-received-wrong-response "
     "files-received-runtime-failed files-received-encode-failed "
     "files-received-request-too-large files-received-unavailable files-received-no-response "
     "files-received-response-too-large files-received-response-truncated "
     "files-received-response-invalid files-received-not-available "
     "files-received-fd-clone-failed files-received-fd-invalid files-received-file "
     "files-received-mount-starting files-received-admitted files-received-link-read-failed "
     "files-received-link-too-large files-received-link-invalid-text files-received-link-empty"},
    {"Application chrome and navigation",
     "files-app-title files-back files-forward files-up files-view-list files-view-grid "
     "files-sort-by files-view-options files-path-placeholder files-place-home "
     "files-place-favourites files-place-favorites files-place-system files-place-root "
     "files-place-trash files-place-workspace files-place-documents files-place-downloads "
     "files-place-pictures files-place-music files-place-videos"},
    {"List, empty/error state and accessibility",
     "files-column-name files-column-size files-column-modified files-try-again files-loading "
     "files-loading-folder files-loading-title files-loading-detail "
     "files-directory-read-failed files-load-error-title files-load-error-detail "
     "files-a11y-load-error files-a11y-panel-details files-a11y-dialog-close "
     "files-a11y-activity files-a11y-current-folder files-a11y-places files-a11y-favourite "
     "files-a11y-system-location files-a11y-place-description files-a11y-breadcrumbs "
     "files-a11y-current-breadcrumb files-a11y-open-folder files-empty-trash "
     "files-empty-folder files-item-count files-selected-count files-a11y-list "
     "files-a11y-folder files-a11y-file files-new-name-placeholder"},
    {"Properties",
     "files-property-type files-property-location files-property-size files-property-modified "
     "files-property-dimensions files-property-duration files-property-pages "
     "files-property-codec files-property-container files-property-unknown "
     "files-properties-title files-properties-summary"},
    {"Ordinary operation results",
     "files-new-folder-default-name files-created-folder files-new-folder-failed "
     "files-permanently-deleted files-delete-failed files-moved-to-trash files-restored "
     "files-undo-move-trash files-undo-trash-restored files-undo-trash-unavailable "
     "files-undo-trash-failed files-restore-failed files-trash-already-empty "
     "files-emptied-trash files-empty-trash-failed files-copied files-cut files-created-file "
     "files-new-file-failed files-added-favourite files-removed-favourite "
     "files-moved-with-failures files-moved-to-folder files-nothing-to-move files-pasted "
     "files-pasted-with-failures files-renamed files-rename-failed"},
    {"Context, view and sort menus",
     "files-menu-open files-action-reveal files-menu-restore files-menu-delete-permanently "
     "files-menu-empty-trash files-menu-rename files-action-rename-prompt files-menu-cut "
     "files-menu-copy files-menu-properties files-menu-paste files-menu-new-folder "
     "files-menu-new-file files-menu-new-folder-not-in-trash files-menu-new-file-not-in-trash "
     "files-menu-rename-not-in-trash files-menu-cut-not-in-trash files-menu-paste-not-in-trash "
     "files-menu-move-trash files-menu-move-trash-not-in-trash files-menu-add-favourite "
     "files-menu-remove-favourite files-menu-hide-hidden files-menu-show-hidden "
     "files-menu-sort-name files-menu-sort-size files-menu-sort-type files-menu-sort-date "
     "files-menu-open-terminal files-sort-name files-sort-size files-sort-type files-sort-date "
     "files-sort-ascending files-sort-descending files-new-from-template files-drag-items"},
    {"Archives",
     "files-archive-extract files-archive-extract-here files-archive-compress "
     "files-archive-extract-not-in-trash files-archive-extract-here-not-in-trash "
     "files-archive-compress-not-in-trash files-archive-select-compress files-archive-read-only "
     "files-archive-open-after-extract files-archive-select files-archive-extracted "
     "files-archive-extracted-partial files-archive-extract-failed files-archive-created "
     "files-archive-create-failed"},
    {"File-operation validation",
     "files-folder-name-empty files-folder-name-slash files-name-empty files-name-slash "
     "files-no-parent files-name-exists files-destination-inspect-failed "
     "files-destination-names-exhausted files-source-no-name files-menu-send-nearby "
     "files-action-send-nearby-device files-nearby-send-to-device files-nearby-select-one "
     "files-nearby-loading-devices files-nearby-no-devices files-nearby-choose-device "
     "files-nearby-queueing files-nearby-accepted files-nearby-declined files-nearby-cancelled "
     "files-nearby-retrying files-nearby-accept files-nearby-retry files-nearby-consent-detail "
     "files-nearby-retry-detail files-nearby-offer-title files-nearby-offer-summary "
     "files-nearby-offer-size files-nearby-failed-title files-nearby-failed-device "
     "files-nearby-choose-destination files-nearby-no-destinations "
     "files-nearby-destination-count files-nearby-save-to-destination "
     "files-nearby-save-and-remember files-share-not-available files-name-invalid"},
};

} // namespace

// Each embedded catalog must be non-empty, parse with no errors, and yield exactly one message for
// each definition line in its text.
TEST(I18nCatalog, BothCatalogsAreEmbeddedAndParseWithoutErrors) {
    for (const char* folder : {"en-US", "de-DE"}) {
        const std::string_view text = embedded_catalog(folder);
        ASSERT_FALSE(text.empty()) << folder;
        const FluentResource r = parse_fluent(text);
        EXPECT_TRUE(r.errors.empty()) << folder << ":\n" << parse_errors_text(r);
        // Every message line of the file made a message: none was dropped by the parser.
        size_t defined = 0;
        // `at` moves to the character after each line feed; the break stops the walk on the last
        // line, since find's npos plus 1 wraps to 0 and would start over. For "files-a\nfiles-b"
        // it counts at 0, jumps to 8, counts again and stops, giving 2.
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
            // Only lines that start with "files-" in the first column count, so indented
            // continuation lines and comment lines are not counted.
            defined += text.substr(at).starts_with("files-") ? 1 : 0;
            if (text.find('\n', at) == std::string_view::npos) {
                break;
            }
        }
        // The lower bound fails a catalog that embedded as a fragment, not just one that failed to
        // parse.
        EXPECT_GT(defined, 400u) << folder;
        // Equal counts show that the parser dropped no definition line and invented none.
        EXPECT_EQ(r.messages.size(), defined) << folder;
        std::set<std::string> ids;
        for (const auto& m : r.messages) {
            // insert's second member is false for an id already in the set, which reports the
            // duplicate.
            EXPECT_TRUE(ids.insert(m.id).second) << folder << " defines " << m.id << " twice";
            EXPECT_TRUE(m.id.starts_with("files-")) << m.id;
            // Every message needs a value pattern; the later tests dereference m.value without
            // checking.
            EXPECT_NE(m.value, nullptr) << m.id;
        }
    }
}

// Maps each id to its index, then walks kRequiredIds in array order: every id must exist, and each
// one found must stand at a higher index than the previous one found.
TEST(I18nCatalog, EveryRequiredIdIsInBothCatalogsInItsOrder) {
    for (const char* folder : {"en-US", "de-DE"}) {
        const FluentResource r = parse_fluent(embedded_catalog(folder));
        std::map<std::string, size_t> position;
        for (size_t i = 0; i < r.messages.size(); ++i) {
            // emplace keeps the first index when an id repeats.
            position.emplace(r.messages[i].id, i);
        }
        std::optional<size_t> previous;
        std::string previous_id;
        for (const auto& [section, list] : kRequiredIds) {
            std::istringstream ids(list);
            for (std::string id; ids >> id;) {
                const auto at = position.find(id);
                if (at == position.end()) {
                    ADD_FAILURE() << folder << " lacks " << id << " (" << section << ")";
                    // A missing id is reported and skipped without moving `previous`, so the next
                    // id is compared against the last one found.
                    continue;
                }
                if (previous) {
                    // With the previous id at index 10 and this one at 5, 5 is not greater than
                    // 10, and the failure names both ids.
                    EXPECT_GT(at->second, *previous)
                        << folder << ": " << id << " stands before " << previous_id;
                }
                previous = at->second;
                previous_id = id;
            }
        }
    }
}

// The catalogs must match position by position: same id, same variables, same number of selects;
// then both must have 18 sections with equal second members, each named in failures by its first.
TEST(I18nCatalog, GermanMirrorsEnglishStructure) {
    const FluentResource en = parse_fluent(embedded_catalog("en-US"));
    const FluentResource de = parse_fluent(embedded_catalog("de-DE"));
    ASSERT_EQ(en.messages.size(), de.messages.size());
    for (size_t i = 0; i < en.messages.size(); ++i) {
        const auto& a = en.messages[i];
        const auto& b = de.messages[i];
        ASSERT_EQ(a.id, b.id) << "position " << i;
        ASSERT_TRUE(a.value && b.value) << a.id;
        auto va = pattern_variables(*a.value);
        auto vb = pattern_variables(*b.value);
        // Sorting compares which variables a message uses and not where the translation places
        // them in its sentence.
        std::sort(va.begin(), va.end());
        std::sort(vb.begin(), vb.end());
        EXPECT_EQ(va, vb) << a.id;
        EXPECT_EQ(count_selects(*a.value), count_selects(*b.value)) << a.id;
    }
    // ASSERT stops the test before the section loop if either count is off.
    ASSERT_EQ(en.sections.size(), 18u);
    ASSERT_EQ(de.sections.size(), 18u);
    for (size_t i = 0; i < en.sections.size(); ++i) {
        EXPECT_EQ(en.sections[i].second, de.sections[i].second) << en.sections[i].first;
    }
}

// Every top-level select must be on a variable and have two variants: "one" first and not default,
// then "other" as the default. Each catalog must have exactly 27 messages with at least one such
// select.
TEST(I18nCatalog, SelectorsArePluralOnNumbersWithOneAndOther) {
    for (const char* folder : {"en-US", "de-DE"}) {
        const FluentResource r = parse_fluent(embedded_catalog(folder));
        size_t plural_messages = 0;
        for (const auto& m : r.messages) {
            // `any` makes a message with several selects count once toward the 27.
            bool any = false;
            for (const auto& el : m.value->elements) {
                if (el.is_text || el.expression->kind != fluent_ast::Expression::Kind::Select) {
                    continue;
                }
                any = true;
                const auto& sel = *el.expression;
                // ASSERT ends the test at the first bad selector, since the check below reads the
                // selector's text as a variable name.
                ASSERT_EQ(sel.selector->kind, fluent_ast::Expression::Kind::Variable) << m.id;
                ASSERT_EQ(sel.variants.size(), 2u) << m.id;
                EXPECT_EQ(sel.variants[0].key.name, "one") << m.id;
                EXPECT_FALSE(sel.variants[0].is_default) << m.id;
                EXPECT_EQ(sel.variants[1].key.name, "other") << m.id;
                EXPECT_TRUE(sel.variants[1].is_default) << m.id;
                // The [one] branch must print the count: "one" holds other numbers than 1 in
                // many languages (0 in French, 21 in Russian...).
                const auto vars = pattern_variables(*sel.variants[0].value);
                // selector->text is the selector variable's name, so this asks whether the [one]
                // variant uses that same variable.
                EXPECT_NE(std::find(vars.begin(), vars.end(), sel.selector->text), vars.end())
                    << folder << " " << m.id << ": [one] does not show $" << sel.selector->text;
            }
            plural_messages += any ? 1 : 0;
        }
        EXPECT_EQ(plural_messages, 27u) << folder;
    }
}

// Reads every .cpp and .hpp under the program's source folder and reports each whole "files-"
// literal that the English catalog does not define.
TEST(I18nCatalog, EveryLookedUpIdExistsInEnglish) {
    const FluentResource en = parse_fluent(embedded_catalog("en-US"));
    std::set<std::string> ids;
    for (const auto& m : en.messages) {
        ids.insert(m.id);
    }
    // Whole ids in string literals; a literal ending in '-' is a prefix completed at run time
    // and does not match.
    const std::regex literal(R"re("(files-[a-z0-9-]*[a-z0-9])")re");
    // FE_SOURCE_DIR must be defined when this test is compiled; it is the root that the source
    // path is joined to.
    const std::filesystem::path src =
        std::filesystem::path(FE_SOURCE_DIR) / "apps/file-explorer/src";
    size_t files_scanned = 0;
    std::vector<std::string> unknown;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        // Other extensions, folders and special files are skipped and do not count toward
        // files_scanned.
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) {
            continue;
        }
        ++files_scanned;
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        // Matches are taken over the whole file text, comments included.
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
            const std::string id = (*it)[1];
            // Accessibility node ids and demo folder names share the prefix but are not messages.
            if (!ids.contains(id) && !id.ends_with("-demo") && id != "files-retry-folder" &&
                id != "files-history-restore") {
                // Each unknown id is kept with its file name, so the failure message shows where
                // it was found.
                unknown.push_back(entry.path().filename().string() + ": " + id);
            }
        }
    }
    // A wrong or empty source folder would find no ids and pass; this makes it fail instead.
    EXPECT_GT(files_scanned, 0u);
    std::string list;
    for (const auto& u : unknown) {
        list += u + "\n";
    }
    // All unknown ids appear together in one failure message, one per line.
    EXPECT_TRUE(unknown.empty()) << list;
}

// Formats every English message id under four languages. Each call must give non-empty text with
// no '{' left in it and must contain every text argument, so no placeable stays unresolved and no
// text variable is dropped.
TEST(I18nCatalog, EveryMessageFormatsWithItsVariables) {
    // Selector variables go in as numbers, the rest as text, the way callers pass them.
    const std::set<std::string> numeric = {"count", "versions", "conflicts", "heads", "durable"};
    const FluentResource en = parse_fluent(embedded_catalog("en-US"));
    // fr-FR and qps are formatted with the same English ids; each call must still return text.
    for (const char* tag : {"en-US", "de-DE", "fr-FR", "qps"}) {
        // The tags are fixed and known to parse, so the parse result is dereferenced unchecked.
        const LanguageId language = *LanguageId::parse(tag);
        const Localizer localizer(language);
        for (const auto& m : en.messages) {
            MessageArgs args;
            for (const auto& v : pattern_variables(*m.value)) {
                if (numeric.contains(v)) {
                    // Numeric variables get 2, which takes the "other" variant under English and
                    // German plural rules; every other variable gets "value-of-" plus its name, a
                    // value the output can be searched for.
                    args.emplace_back(v, 2);
                } else {
                    args.emplace_back(v, "value-of-" + v);
                }
            }
            const auto text = localizer.format(m.id, &args);
            // An empty optional means the localizer could not format that id for that language,
            // and ASSERT stops the test at the first one.
            ASSERT_TRUE(text.has_value()) << tag << " " << m.id;
            EXPECT_FALSE(text->empty()) << tag << " " << m.id;
            // A '{' left in the output means a placeable was printed as raw text instead of being
            // resolved.
            EXPECT_EQ(text->find('{'), std::string::npos) << tag << " " << m.id << ": " << *text;
            for (const auto& a : args) {
                // Only text arguments are searched for; the number 2 could appear in the output
                // for other reasons, so finding it would prove nothing.
                if (const auto* s = std::get_if<std::string>(&a.value)) {
                    EXPECT_NE(text->find(*s), std::string::npos)
                        << tag << " " << m.id << " drops $" << a.name;
                }
            }
        }
    }
}
