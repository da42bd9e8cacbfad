// Resources as JSON for invokers outside the process.
#include <morv_actions/describe.hpp>

namespace morv_actions {

namespace {

using Json = nlohmann::ordered_json;

Json describe_contract(const ActionContract& c) {
    Json out = Json::object();
    out["requirements"] = c.requirements;
    if (c.unavailability) {
        out["unavailable"] =
            Json{{"code", c.unavailability->code}, {"message", c.unavailability->message}};
    } else {
        out["unavailable"] = nullptr;
    }
    if (c.confirmation) {
        out["confirmation"] =
            *c.confirmation == Confirmation::BeforeRunning ? "before-running" : "typed-phrase";
    } else {
        out["confirmation"] = nullptr;
    }
    out["effects"] = Json::array({c.effects.network, c.effects.persistence, c.effects.exposure,
                                  c.effects.data, c.effects.repetition});
    return out;
}

Json describe_action(const ActionSpec& a) {
    Json out = Json::object();
    out["name"] = a.name;
    out["title"] = a.title;
    out["operation_type"] = static_cast<int>(a.operation_type);
    out["action_id"] = a.action_id;
    out["destructive"] = a.is_destructive;
    out["long_running"] = a.is_long_running();
    if (a.is_long_running()) {
        out["awaits_peer"] = a.execution_kind.awaits_peer;
    }
    out["returns"] = a.return_kind == ReturnKind::OperationOutcome ? "outcome" : "nothing";
    out["contract"] = a.contract ? describe_contract(*a.contract) : Json(nullptr);
    if (a.input) {
        out["input"] = Json::parse(a.input->schema, nullptr, false);
    } else {
        out["input"] = nullptr;
    }
    return out;
}

} // namespace

nlohmann::ordered_json describe_resource(const Resource& resource) {
    Json out = Json::object();
    out["address"] = resource.address;
    out["kind"] = resource.kind;
    out["title"] = resource.title;
    Json actions = Json::array();
    for (const auto& a : resource.actions) {
        actions.push_back(describe_action(a));
    }
    out["actions"] = std::move(actions);
    Json children = Json::array();
    for (const auto& c : resource.children) {
        children.push_back(describe_resource(c));
    }
    out["children"] = std::move(children);
    return out;
}

std::string describe_resources(const std::vector<Resource>& resources) {
    Json out = Json::array();
    for (const auto& r : resources) {
        out.push_back(describe_resource(r));
    }
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace morv_actions
