#pragma once
// The sharing commands of the window: opening the sharing panel, and starting the four share
// jobs (one-use link, share with a person, share with options, revoke) after their guards,
// checked in a fixed order so the user always hears about the first thing in the way: a share
// change already running, then no file chosen, then no share service or no record, then a
// person who cannot receive the share. The root widget's executor calls these with its state;
// the job outcomes come back through the share slot and its poller.
#include "folder/listing.hpp"
#include "folder/share_options.hpp"
#include "identities/identities.hpp"
#include "jobs/background_jobs.hpp"
#include "panels/modal_panel.hpp"
#include "sharing/share_client.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_explorer::sharing {

// What each share command asks for.
struct OneUseLinkCommand {};
struct PersonShareCommand {
    Key32 person{};
};
struct OptionsShareCommand {
    std::vector<Key32> keys; // recipients added to those of the options
    folder::ShareOptions options;
};
struct RevokeCommand {
    morv_base::Uuid grant_id{};
};
using ShareCommand =
    std::variant<OneUseLinkCommand, PersonShareCommand, OptionsShareCommand, RevokeCommand>;

// The root's state a share command reads; `focused` is the entry at the selection's focus.
struct ShareCommandContext {
    const folder::FileEntry* focused = nullptr;
    const folder::Roots& roots;
    const identities::IdentityDirectory& identities;
    jobs::BackgroundJobs& jobs;
    ExchangeDeadlines deadlines{};
};

// The job bodies: each makes one request and returns its outcome.
std::function<jobs::ShareJobOutcome()> share_link_job(std::filesystem::path socket,
                                                      morv_base::Uuid record_id,
                                                      ExchangeDeadlines deadlines = {});
std::function<jobs::ShareJobOutcome()> share_person_job(std::filesystem::path socket,
                                                        morv_base::Uuid record_id, Key32 person,
                                                        std::vector<Key32> devices,
                                                        ExchangeDeadlines deadlines = {});
std::function<jobs::ShareJobOutcome()> share_options_job(std::filesystem::path socket,
                                                         morv_base::Uuid record_id,
                                                         folder::ShareOptions options,
                                                         ExchangeDeadlines deadlines = {});
std::function<jobs::ShareJobOutcome()> share_revoke_job(std::filesystem::path socket,
                                                        morv_base::Uuid grant_id,
                                                        ExchangeDeadlines deadlines = {});

// Runs the guards and, when they pass, records the pending share and starts the job. Answers
// the progress text of the started job, or the refusal of the first guard that stopped it;
// either is the status message to show.
std::expected<std::string, std::string> start_share_command(const ShareCommand& command,
                                                            const ShareCommandContext& context);

// The devices a share with this person goes to, or none when the directory does not know the
// person or lists no certified device for them.
std::optional<std::vector<Key32>> person_devices(const identities::IdentityDirectory& identities,
                                                 const Key32& person);

} // namespace file_explorer::sharing
