// Resources as JSON for invokers outside the process, written straight into one text
// (json_text.hpp): an invoker may ask for one resource a thousand times a second. The text is
// the one the JSON library writes for the same tree: compact, keys in the order below,
// invalid UTF-8 replaced by U+FFFD.
#include <morv_actions/describe.hpp>

#include "json_text.hpp"

namespace morv_actions {

namespace {

using json_text::Writer;

void describe_contract(Writer& w, const ActionContract& c) {
    w.key("requirements", true);
    w.list(c.requirements, [&](const std::string& requirement) { w.text(requirement); });
    w.key("unavailable");
    if (c.unavailability) {
        w.raw("{");
        w.key("code", true);
        w.text(c.unavailability->code);
        w.key("message");
        w.text(c.unavailability->message);
        w.raw("}");
    } else {
        w.null();
    }
    w.key("confirmation");
    if (c.confirmation) {
        w.text(*c.confirmation == Confirmation::BeforeRunning ? "before-running" : "typed-phrase");
    } else {
        w.null();
    }
    w.key("effects");
    const EffectCodes& e = c.effects;
    const uint8_t codes[] = {e.network, e.persistence, e.exposure, e.data, e.repetition};
    w.list(codes, [&](uint8_t code) { w.number(code); });
}

void describe_action(Writer& w, const ActionSpec& a) {
    w.raw("{");
    w.key("name", true);
    w.text(a.name);
    w.key("title");
    w.text(a.title);
    w.key("operation_type");
    w.number(static_cast<int>(a.operation_type));
    w.key("action_id");
    w.text(a.action_id);
    w.key("destructive");
    w.boolean(a.is_destructive);
    w.key("long_running");
    w.boolean(a.is_long_running());
    if (a.is_long_running()) {
        w.key("awaits_peer");
        w.boolean(a.execution_kind.awaits_peer);
    }
    w.key("returns");
    w.text(a.return_kind == ReturnKind::OperationOutcome ? "outcome" : "nothing");
    w.key("contract");
    if (a.contract) {
        w.raw("{");
        describe_contract(w, *a.contract);
        w.raw("}");
    } else {
        w.null();
    }
    w.key("input");
    if (a.input) {
        w.raw(a.input->schema); // compact JSON already (derive_input)
    } else {
        w.null();
    }
    w.raw("}");
}

void describe_resource(Writer& w, const Resource& resource) {
    w.raw("{");
    w.key("address", true);
    w.text(resource.address);
    w.key("kind");
    w.text(resource.kind);
    w.key("title");
    w.text(resource.title);
    w.key("actions");
    w.list(resource.actions, [&](const ActionSpec& a) { describe_action(w, a); });
    w.key("children");
    w.list(resource.children, [&](const Resource& child) { describe_resource(w, child); });
    w.raw("}");
}

} // namespace

std::string describe_resources(const std::vector<Resource>& resources) {
    std::string out;
    out.reserve(4096 * resources.size() + 2);
    Writer w(out);
    w.list(resources, [&](const Resource& r) { describe_resource(w, r); });
    return out;
}

} // namespace morv_actions
