// The replies of the outside channel, assembled from the root widget's state on the UI
// thread. See bus_answers.hpp.
#include "actions/bus_answers.hpp"

#include <morv_actions/describe.hpp>
#include <morv_base/ascii.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/search.hpp>

#include <nlohmann/json.hpp>

#include <exception>
#include <vector>

namespace file_explorer::actions {

namespace {

// This cap counts catalog hits and resource hits together.
constexpr size_t kMaxSearchHits = 100;

// Each builder fills the fields its shape does not use with empty values. An error reply carries
// its text in `first` and its name in error_name.
BusReply text_reply(std::string text) {
    return {BusReply::Shape::Text, std::move(text), {}, false, false, {}};
}
BusReply pair_reply(std::string outcome, std::string text = {}) {
    return {BusReply::Shape::Pair, std::move(outcome), std::move(text), false, false, {}};
}
BusReply error_reply(const char* name, std::string text) {
    return {BusReply::Shape::Error, std::move(text), {}, false, false, name};
}

// A Handled outcome whose result was refused becomes ("refused", refusal). Any other Handled
// outcome, and RecognisedWithoutResult, become ("handled"). NotHandled falls through to
// ("unhandled").
BusReply invoke_reply(morv_ui::Widget& root, morv_ui::ResourceInvocation inv) {
    auto outcome = root.invoke_resource_operation_v2(true, inv);
    switch (outcome.kind) {
    case morv_ui::InvokeOutcome::Kind::Handled:
        if (outcome.result && outcome.result->refused) {
            return pair_reply("refused", outcome.result->refusal);
        }
        return pair_reply("handled");
    case morv_ui::InvokeOutcome::Kind::RecognisedWithoutResult:
        return pair_reply("handled");
    case morv_ui::InvokeOutcome::Kind::NotHandled:
        break;
    }
    return pair_reply("unhandled");
}

// The window's search catalogs' hits for the text, with what each hit carries.
void add_catalog_hits(morv_ui::Widget& root, std::string_view text, nlohmann::ordered_json& hits) {
    // Each provider is asked only for the room that is left. With 70 hits gathered, the next
    // provider may add at most 30.
    for (const auto& provider : root.search_providers()) {
        if (provider == nullptr) {
            continue;
        }
        for (auto& found : provider->search_limited(text, kMaxSearchHits - hits.size())) {
            // A found entry with no action address is skipped, because the caller could do nothing
            // with it.
            auto address = found.entry.action_address();
            if (!address) {
                continue;
            }
            nlohmann::ordered_json hit;
            hit["title"] = found.entry.title;
            hit["catalog"] = provider->name();
            hit["address"] = address->resource;
            hit["action"] = address->encode();
            hit["detail"] =
                found.entry.detail ? nlohmann::ordered_json(*found.entry.detail) : nullptr;
            // detail and icon are JSON null when the entry has none, or when the icon has no name.
            const auto icon =
                found.entry.icon ? morv_ui::icons::icon_name(*found.entry.icon) : std::nullopt;
            hit["icon"] = icon ? nlohmann::ordered_json(*icon) : nullptr;
            hits.push_back(std::move(hit));
        }
        if (hits.size() >= kMaxSearchHits) {
            break;
        }
    }
}

// The published resources whose title holds the text, with their first action.
void add_resource_hits(morv_ui::Widget& root, std::string_view text, nlohmann::ordered_json& hits) {
    // The match ignores ASCII case. An empty needle returns no hits instead of matching every
    // title.
    const std::string needle = morv_base::lower_ascii(text);
    if (needle.empty()) {
        return;
    }
    // The tree is the window's own and shallow; walk it with an explicit list all the same.
    std::vector<morv_actions::Resource> pending = root.resources({});
    // Popping from the back walks depth-first. A resource's children are queued before its own
    // title is tested, so a resource that does not match still has its children searched.
    while (!pending.empty() && hits.size() < kMaxSearchHits) {
        morv_actions::Resource r = std::move(pending.back());
        pending.pop_back();
        for (auto& child : r.children) {
            pending.push_back(std::move(child));
        }
        if (morv_base::lower_ascii(r.title).find(needle) == std::string::npos ||
            r.actions.empty()) {
            continue;
        }
        nlohmann::ordered_json hit;
        hit["title"] = r.title;
        hit["kind"] = r.kind;
        hit["address"] = r.address;
        // The encoded action is the resource's first listed action.
        hit["action"] = morv_actions::ActionAddress{r.address, r.actions.front().name}.encode();
        hits.push_back(std::move(hit));
    }
}

// Catalog hits come first, and resource hits fill whatever room is left. The replace handler
// writes invalid UTF-8 in titles as U+FFFD instead of throwing.
BusReply search_reply(morv_ui::Widget& root, std::string_view text) {
    nlohmann::ordered_json hits = nlohmann::ordered_json::array();
    add_catalog_hits(root, text, hits);
    add_resource_hits(root, text, hits);
    return text_reply(hits.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

BusReply resource_reply(morv_ui::Widget& root, const morv_actions::ActionContext& ctx,
                        const std::string& address) {
    // A root that describes resources itself answers without building the resource. Both paths
    // give the same UnknownResource error when nothing is at the address.
    if (const auto* describer = dynamic_cast<const ResourceDescriber*>(&root)) {
        auto text = describer->describe_resource(address);
        if (!text) {
            return error_reply(kBusErrorUnknownResource, "no resource at this address");
        }
        return text_reply(std::move(*text));
    }
    auto found = root.resource_for(ctx, address);
    if (!found) {
        return error_reply(kBusErrorUnknownResource, "no resource at this address");
    }
    return text_reply(morv_actions::describe_resources({*found}));
}

// Encodes the named action of the resource at the address with the call's arguments, then
// invokes it; long-running actions are for Start.
BusReply invoke_action_reply(morv_ui::Widget& root, const morv_actions::ActionContext& ctx,
                             const BusCall& call) {
    // Unlike a Resource call, a missing resource here is a ("refused", text) pair, not an error
    // reply.
    auto found = root.resource_for(ctx, call.first);
    if (!found) {
        return pair_reply("refused", "no resource at this address");
    }
    const morv_actions::ActionSpec* spec = found->find_action(call.second);
    if (spec == nullptr) {
        return pair_reply("refused", "the resource has no action named " + call.second);
    }
    if (spec->is_long_running()) {
        return pair_reply("refused", "this action runs in the background: start it");
    }
    auto encoded = spec->encode(call.args);
    if (!encoded) {
        return pair_reply("refused", encoded.error());
    }
    // The encoded operation type is narrowed to one byte, the width of an Invoke call's type.
    return invoke_reply(root, {static_cast<uint8_t>(encoded->operation_type), encoded->action_id,
                               encoded->payload, ctx});
}

BusReply start_reply(morv_ui::Widget& root, const morv_actions::ActionContext& ctx,
                     const BusCall& call) {
    auto started =
        root.start_resource_operation(call.id, {call.type, call.first, call.second, ctx});
    using Kind = morv_ui::StartOutcome::Kind;
    switch (started.kind) {
    // Finishing at once and being recognised without a result are answered alike: "refused" when
    // the result says so, else "completed".
    case Kind::FinishedAtOnce:
    case Kind::RecognisedWithoutResult:
        if (started.result && started.result->refused) {
            return pair_reply("refused", started.result->refusal);
        }
        return pair_reply("completed");
    case Kind::Started:
        return pair_reply("started");
    case Kind::Refused:
        return pair_reply("refused", started.refusal);
    case Kind::NotSupported:
        break;
    }
    return pair_reply("unhandled");
}

BusReply poll_reply(morv_ui::Widget& root, const BusCall& call) {
    // A poll of an unfinished operation answers (false, false, ""). A finished one reports success
    // as "not refused" and carries the refusal text.
    BusReply r{BusReply::Shape::Poll, {}, {}, false, false, {}};
    if (auto done = root.poll_resource_operation(call.id)) {
        r.finished = true;
        r.succeeded = !done->result.refused;
        r.first = done->result.refusal;
    }
    return r;
}

BusReply answer(morv_ui::Widget& root, const BusCall& call) {
    // Every method of one call shares a single default-constructed context.
    const morv_actions::ActionContext ctx;
    switch (call.method) {
    case BusMethod::List:
        return text_reply(morv_actions::describe_resources(root.resources(ctx)));
    case BusMethod::Resource:
        return resource_reply(root, ctx, call.first);
    case BusMethod::Invoke:
        return invoke_reply(root, {call.type, call.first, call.second, ctx});
    case BusMethod::InvokeAction:
        return invoke_action_reply(root, ctx, call);
    case BusMethod::Start:
        return start_reply(root, ctx, call);
    case BusMethod::Poll:
        return poll_reply(root, call);
    case BusMethod::Search:
        return search_reply(root, call.first);
    }
    // This is reached only for a method value outside the enum.
    return error_reply(kBusErrorFailed, "unknown method");
}

} // namespace

// Any exception from answering becomes a Failed error reply. An exception that is not a
// std::exception gets a fixed text.
BusReply answer_bus_call(morv_ui::Widget& root, const BusCall& call) {
    try {
        return answer(root, call);
    } catch (const std::exception& e) {
        return error_reply(kBusErrorFailed, e.what());
    } catch (...) {
        return error_reply(kBusErrorFailed, "the call failed");
    }
}

} // namespace file_explorer::actions
