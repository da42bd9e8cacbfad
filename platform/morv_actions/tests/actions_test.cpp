// The action library: the operation-type rule, the spec builders, bindings, contexts and the
// description handed to invokers outside the process.
#include <morv_actions/builders.hpp>
#include <morv_actions/describe.hpp>
#include <morv_actions/operation_type.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace morv_actions {
namespace {

constexpr auto kEffect = OperationType::Effect;
constexpr auto kView = OperationType::ViewOrNavigation;

// Each case pairs an encoded action with the identifier it is checked for. The result is present
// only when the identifiers match and the encoded type is a known one that the identifier allows:
// the two morv.ui identifiers and a declared one admit exactly one type, and an undeclared one
// admits either.
TEST(EnforceOperationType, RefusesMismatchesInsteadOfCoercing) {
    // Declaring the same type again succeeds (see the next test), so this assertion holds however
    // often the test runs in one process.
    ASSERT_TRUE(declare_operation_type("test.fixed-view", kView));
    struct Case {
        EncodedAction encoded;
        std::string_view for_id;
        bool accepted;
    };
    const Case cases[] = {
        {{kView, "morv.ui.segmented.select", "{}"}, "morv.ui.segmented.select", true},
        {{kEffect, "morv.ui.segmented.select", "{}"}, "morv.ui.segmented.select", false},
        {{kEffect, "morv.ui.control.invoke", "\"x\""}, "morv.ui.control.invoke", true},
        {{kView, "morv.ui.control.invoke", "\"x\""}, "morv.ui.control.invoke", false},
        {{kView, "test.fixed-view", "1"}, "test.fixed-view", true},
        {{kEffect, "test.fixed-view", "1"}, "test.fixed-view", false},
        // Undeclared identifiers accept either type.
        {{kEffect, "test.free", "1"}, "test.free", true},
        {{kView, "test.free", "1"}, "test.free", true},
        // Encoded for another action.
        {{kEffect, "test.other", "1"}, "test.free", false},
        // A byte that names no type.
        {{static_cast<OperationType>(0), "test.free", "1"}, "test.free", false},
        {{static_cast<OperationType>(7), "test.free", "1"}, "test.free", false},
    };
    for (const auto& c : cases) {
        // Names the failing case by identifier and numeric type, since the table rows carry no
        // label of their own.
        SCOPED_TRACE(c.encoded.action_id + " type " +
                     std::to_string(static_cast<int>(c.encoded.operation_type)));
        auto out = enforce_operation_type(c.encoded, c.for_id);
        EXPECT_EQ(out.has_value(), c.accepted);
        if (out) {
            // An accepted action comes back equal to the input, so enforcement only filters and
            // never rewrites.
            EXPECT_EQ(*out, c.encoded); // unchanged, never re-typed
        }
    }
}

// Declarations are write-once. Repeating the same type is accepted, while a different type is
// refused and leaves the first in place.
TEST(EnforceOperationType, ADeclarationCannotBeChangedLater) {
    ASSERT_TRUE(declare_operation_type("test.once", kEffect));
    EXPECT_TRUE(declare_operation_type("test.once", kEffect));
    EXPECT_FALSE(declare_operation_type("test.once", kView));
    EXPECT_EQ(fixed_operation_type("test.once"), kEffect);
    // morv.ui.segmented.select already carries the view type, so declaring it as an effect fails
    // too.
    EXPECT_FALSE(declare_operation_type("morv.ui.segmented.select", kEffect));
}

// A payload spec stores the JSON given at build time and encodes it as compact text, whatever
// arguments encode receives; two specs built from the same JSON encode identically.
TEST(PayloadSpec, AlwaysEncodesTheStoredPayload) {
    const nlohmann::json payload = nlohmann::json::array({"copy", "files.entry:00"});
    auto a = action_spec_with_payload("copy", "Copy", kEffect, "files.entry-command", payload);
    auto b = action_spec_with_payload("copy", "Copy", kEffect, "files.entry-command", payload);
    ASSERT_TRUE(a && b);
    ActionArgs extra;
    // Arguments that a payload spec does not read; they must not show up in the payload.
    extra.set("value", std::string("ignored")).set("index", int64_t{3});
    auto plain = a->encode({});
    auto with_args = a->encode(extra);
    ASSERT_TRUE(plain && with_args);
    EXPECT_EQ(*plain,
              (EncodedAction{kEffect, "files.entry-command", R"(["copy","files.entry:00"])"}));
    EXPECT_EQ(*with_args, *plain);
    EXPECT_EQ(b->encode({}), *plain);
}

// Serialization happens when the spec is built, not when it is encoded, so a string that is not
// UTF-8 makes the builder itself fail with a text that mentions serialization.
TEST(PayloadSpec, SerializationFailureIsReturned) {
    auto spec = action_spec_with_payload("x", "X", kEffect, "test.free",
                                         nlohmann::json(std::string("\xFF\xFE")));
    ASSERT_FALSE(spec);
    EXPECT_NE(spec.error().find("serialized"), std::string::npos);
}

// The builder does not check the type against the identifier: an effect for the view-only select
// identifier is accepted here and refused only by encode.
TEST(PayloadSpec, AWrongTypeForAFixedIdentifierIsRefusedWhenEncoding) {
    auto spec = action_spec_with_payload("select", "Select", kEffect, "morv.ui.segmented.select",
                                         nlohmann::json::object());
    ASSERT_TRUE(spec);
    EXPECT_FALSE(spec->encode({}));
}

// A text-input spec reads the text argument "value" and hands it to the caller's function. A
// missing value, or one of another type, becomes the empty text rather than an error.
TEST(TextInputSpec, PassesTheTypedTextThrough) {
    std::vector<std::string> seen;
    // After the title come the parameter's description, its default, the operation type and the
    // identifier, as the assertions on spec.input below confirm.
    auto spec = action_spec_with_text_input(
        "new-folder", "New folder", "Folder name", "New Folder", kEffect, "files.new-folder",
        [&seen](std::string_view text) -> std::expected<EncodedAction, std::string> {
            seen.emplace_back(text);
            return EncodedAction{kEffect, "files.new-folder", json_string_payload(text)};
        });
    struct Case {
        ActionArgs args;
        std::string expected_text;
    };
    std::vector<Case> cases;
    cases.push_back({ActionArgs{}.set("value", std::string("Reports")), "Reports"});
    cases.push_back({ActionArgs{}.set("value", std::string()), ""});
    cases.push_back({ActionArgs{}, ""});                          // missing: the empty text
    cases.push_back({ActionArgs{}.set("value", int64_t{5}), ""}); // not a text: the empty text
    for (const auto& c : cases) {
        auto out = spec.encode(c.args);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->payload, json_string_payload(c.expected_text));
        // The callback received exactly the text that ended up in the payload.
        EXPECT_EQ(seen.back(), c.expected_text);
    }
    // encode_text skips the argument lookup; json_string_payload writes Q3 as a JSON string with
    // its quotes.
    auto direct = spec.encode_text("Q3");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->payload, "\"Q3\"");

    // The derived input describes the single "value" parameter, and its JSON schema repeats the
    // type and the default.
    ASSERT_TRUE(spec.input);
    ASSERT_EQ(spec.input->parameters.size(), 1u);
    EXPECT_EQ(spec.input->parameters[0].name, "value");
    EXPECT_EQ(spec.input->parameters[0].description, "Folder name");
    EXPECT_EQ(spec.input->parameters[0].default_value, ArgValue(std::string("New Folder")));
    const auto schema = nlohmann::json::parse(spec.input->schema);
    EXPECT_EQ(schema["properties"]["value"]["type"], "string");
    EXPECT_EQ(schema["properties"]["value"]["default"], "New Folder");
}

TEST(ParameterSpec, EncodesSegmentChoicesAndChecksTheType) {
    // ordered_json keeps keys in insertion order, so the payload texts compared below have control
    // before index.
    auto encoder = [](const ActionArgs& args) -> std::expected<EncodedAction, std::string> {
        nlohmann::ordered_json body;
        body["control"] = "files.view";
        // A missing index, or one that is not an integer such as the text "1", falls back to 0; -2
        // is encoded as it is.
        body["index"] = args.integer("index").value_or(0);
        return EncodedAction{kView, std::string(kSegmentedSelectAction), body.dump()};
    };
    const std::vector<ActionParameter> params = {
        {"index", ParameterKind::Integer, "Zero-based segment index", std::nullopt}};
    auto spec = action_spec_with_parameters("select", "Select", "Choose a segment", kView,
                                            std::string(kSegmentedSelectAction), params, encoder);
    ASSERT_TRUE(spec);
    struct Case {
        ActionArgs args;
        std::string payload;
    };
    const Case cases[] = {
        {ActionArgs{}, R"({"control":"files.view","index":0})"},
        {ActionArgs{}.set("index", int64_t{1}), R"({"control":"files.view","index":1})"},
        {ActionArgs{}.set("index", int64_t{-2}), R"({"control":"files.view","index":-2})"},
        {ActionArgs{}.set("index", std::string("1")), R"({"control":"files.view","index":0})"},
    };
    for (const auto& c : cases) {
        auto out = spec->encode(c.args);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->payload, c.payload);
    }
    // The Integer parameter kind appears as "integer" in the derived schema.
    EXPECT_EQ(nlohmann::json::parse(spec->input->schema)["properties"]["index"]["type"], "integer");

    // The caller's encoder claims an effect for a view-only identifier: refused.
    auto wrong = action_spec_with_parameters(
        "select", "Select", "Choose a segment", kView, std::string(kSegmentedSelectAction), params,
        [](const ActionArgs&) -> std::expected<EncodedAction, std::string> {
            return EncodedAction{kEffect, std::string(kSegmentedSelectAction), "{}"};
        });
    ASSERT_TRUE(wrong);
    // As with payload specs, the type check happens at encode time: the builder succeeded, and
    // encode refuses the effect here.
    EXPECT_FALSE(wrong->encode({}));

    // Two parameters with the same name make the builder fail.
    EXPECT_FALSE(action_spec_with_parameters("s", "S", "d", kView, "test.free",
                                             {{"a", ParameterKind::Text, "", std::nullopt},
                                              {"a", ParameterKind::Integer, "", std::nullopt}},
                                             encoder));
    // A parameter with an empty name makes derive_input fail.
    EXPECT_FALSE(derive_input("d", {{"", ParameterKind::Text, "", std::nullopt}}));
}

// Binding looks an action up on a resource by its name, case-sensitively. On a miss, the error
// carries the resource address and the name that was asked for.
TEST(Binding, ByNameFindsTheFirstExactMatchOrNamesWhatWasMissing) {
    auto invoke = action_spec_with_payload("invoke", "Up", kEffect, "morv.ui.control.invoke",
                                           nlohmann::json("files.up"));
    ASSERT_TRUE(invoke);
    Resource resource =
        Resource::make("morv.control:files.up", "morv.control", "Up").with_action(*invoke);

    auto missing =
        bind_action_by_name(resource, "select", [](const ArgValue&) { return ActionArgs{}; });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (BindError{"morv.control:files.up", "select"}));
    // An empty argument builder is allowed; "Invoke" differs from "invoke" only in case and is
    // still not found.
    EXPECT_FALSE(bind_action_by_name(resource, "Invoke", {}));

    // The binding copies the resource address and the action identifier, and encode with no
    // argument gives the stored payload.
    auto bound = bind_action_by_name(resource, "invoke", {});
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->resource_address, "morv.control:files.up");
    EXPECT_EQ(bound->action_id, "morv.ui.control.invoke");
    EXPECT_EQ(bound->encode(), (EncodedAction{kEffect, "morv.ui.control.invoke", "\"files.up\""}));

    // unit_for binds without an argument builder and encodes the same action; it is empty for a
    // missing name.
    auto unit = ActionBinding::unit_for(resource, "invoke");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->encode(), bound->encode());
    EXPECT_FALSE(ActionBinding::unit_for(resource, "select"));
}

TEST(Binding, ArgumentBuilderFeedsTheEncoder) {
    // The argument builder turns the single value passed to encode into ActionArgs. Here 4 becomes
    // index 4 and the encoder writes "4"; a bypassed builder would show up as "-1".
    auto spec = action_spec_with_parameters(
        "select", "Select", "Choose a segment", kView, std::string(kSegmentedSelectAction),
        {{"index", ParameterKind::Integer, "Zero-based segment index", std::nullopt}},
        [](const ActionArgs& args) -> std::expected<EncodedAction, std::string> {
            return EncodedAction{kView, std::string(kSegmentedSelectAction),
                                 std::to_string(args.integer("index").value_or(-1))};
        });
    ASSERT_TRUE(spec);
    Resource r = Resource::make("morv.control:v", "morv.control.segmented", "v")
                     .with_action(std::move(*spec));
    auto bound = bind_action_by_name(r, "select", [](const ArgValue& v) {
        return ActionArgs{}.set("index", std::get<int64_t>(v));
    });
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->encode(int64_t{4})->payload, "4");
}

// Each with_application replaces the previous pair. Facets are keyed by name, so setting "version"
// twice, once through context_facet and once by name and value, leaves one facet holding the later
// value.
TEST(Context, ApplicationIsReplacedAndFacetsAreNamed) {
    auto ctx = ActionContext::make("a", "b", "c", "files.entry")
                   .with_application("org.example.Old", "Old")
                   .with_application("org.example.Files", "Files")
                   .with_facet(context_facet("version", "1"))
                   .with_facet("version", "2");
    EXPECT_EQ(ctx.kind(), "files.entry");
    EXPECT_EQ(ctx.application(),
              std::make_pair(std::string("org.example.Files"), std::string("Files")));
    EXPECT_EQ(ctx.facet("version"), "2");
    EXPECT_EQ(ctx.facets().size(), 1u);
    EXPECT_EQ(ctx.facet("other"), std::nullopt);
}

// Typed lookups return a value only for a present key that holds exactly that type; there is no
// conversion between text and integer.
TEST(Args, TypedLookupsFailOnMissingOrOtherTypes) {
    ActionArgs args;
    args.set("n", int64_t{3}).set("t", std::string("x"));
    EXPECT_EQ(args.integer("n"), 3);
    EXPECT_EQ(args.text("t"), "x");
    EXPECT_FALSE(args.integer("t"));
    EXPECT_FALSE(args.text("n"));
    EXPECT_FALSE(args.integer("missing"));
}

// The description keeps what an invoker needs to decide and to wait: contract details,
// destructiveness, long-running execution, the return kind and child resources.
TEST(Describe, CarriesWhatAnInvokerNeeds) {
    ActionContract contract;
    contract.unavailability = Unavailability{"clipboard_empty", "Copy or cut files before pasting"};
    // The five effect numbers come back in the same order; the tree in the test below names them
    // network, persistence, exposure, data and repetition.
    contract.effects = {0, 2, 0, 1, 3};
    auto paste = action_spec_with_payload("paste", "Paste", kEffect, "files.paste", "");
    ASSERT_TRUE(paste);
    auto trash = action_spec_with_payload("empty-trash", "Empty", kEffect, "files.folder-command",
                                          "empty-trash");
    ASSERT_TRUE(trash);
    Resource child = Resource::make("c", "k", "child");
    // The positional contract sets the confirmation (third field) and the effects (sixth). The
    // execution pair marks the action long-running and awaiting a peer.
    Resource r =
        Resource::make("files.folder:00", "files.folder", "/tmp")
            .with_action(std::move(*paste).with_contract(contract))
            .with_action(
                std::move(*trash)
                    .with_contract({{}, {}, Confirmation::BeforeRunning, {}, {}, {0, 2, 0, 2, 3}})
                    .destructive(true)
                    .execution({ExecutionKind::LongRunning, true})
                    .returns(ReturnKind::OperationOutcome));
    r.children.push_back(child);
    const auto json = nlohmann::json::parse(describe_resources({r}));
    ASSERT_EQ(json.size(), 1u);
    const auto& d = json[0];
    EXPECT_EQ(d["address"], "files.folder:00");
    EXPECT_EQ(d["actions"][0]["contract"]["unavailable"]["code"], "clipboard_empty");
    EXPECT_EQ(d["actions"][0]["contract"]["effects"], nlohmann::json::array({0, 2, 0, 1, 3}));
    // Paste keeps the default execution, so it is not long-running and, as the tree below shows,
    // carries no awaits_peer key.
    EXPECT_EQ(d["actions"][0]["long_running"], false);
    EXPECT_EQ(d["actions"][1]["destructive"], true);
    EXPECT_EQ(d["actions"][1]["awaits_peer"], true);
    EXPECT_EQ(d["actions"][1]["returns"], "outcome");
    EXPECT_EQ(d["actions"][1]["contract"]["confirmation"], "before-running");
    // Children are described nested inside their parent.
    EXPECT_EQ(d["children"][0]["title"], "child");
}

// Payloads and input schemas are written as the JSON library writes the same values (compact;
// a schema in its replace mode); a payload with text that is not UTF-8 is refused, as before.
TEST(Builders, PayloadsAndSchemasAreTheLibrarysCompactText) {
    using Json = nlohmann::json;
    // Edge values for compact serialization: the largest uint64, doubles, every kind of escape
    // including NUL and DEL, multibyte UTF-8, empty containers, and an object whose keys
    // nlohmann::json orders by name.
    const Json payloads[] = {
        nullptr,
        true,
        -42,
        Json(uint64_t{18446744073709551615u}),
        0.1,
        1e100,
        "",
        "quote \" backslash \\ tab \t nul " + std::string(1, '\0') +
            " \x1f \x7f \xc3\xa4 \xf0\x9f\x98\x80",
        Json::array(),
        Json::object(),
        Json::array({"copy", "files.entry:0123456789abcdef0123456789abcdef"}),
        Json{{"zeta", 1}, {"alpha", Json::array({1.5, nullptr, false})}, {"mid", {{"x", "y"}}}},
    };
    for (const Json& payload : payloads) {
        SCOPED_TRACE(payload.dump());
        auto spec = action_spec_with_payload("a", "A", kEffect, "test.payload", payload);
        ASSERT_TRUE(spec);
        auto encoded = spec->encode({});
        ASSERT_TRUE(encoded);
        // The spec's payload must equal the library's own compact dump of the same value.
        EXPECT_EQ(encoded->payload, payload.dump());
    }
    // Text that is not UTF-8 is refused at build time, whether it sits in a string, an array
    // element or an object key. The error starts with a fixed prefix, and rfind at position 0
    // tests for that prefix.
    for (const Json& bad :
         {Json("a \xff b"), Json::array({"ok", "\xc0\xaf"}), Json{{"k\xed\xa0\x80", 1}}}) {
        auto spec = action_spec_with_payload("a", "A", kEffect, "test.payload", bad);
        ASSERT_FALSE(spec);
        EXPECT_EQ(spec.error().rfind("the payload cannot be serialized: ", 0), 0u) << spec.error();
    }

    using Ordered = nlohmann::ordered_json;
    // The literal is split before "e" because a hex escape would otherwise take the following hex
    // digit as part of itself.
    const std::string texts[] = {"plain", "say \"hi\"\n", "bad \xff",
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e"};
    for (const std::string& text : texts) {
        // Defaults are not checked against the kind: a bool and a double sit on Text parameters
        // and are written as they are. The case text also lands in a description and in a property
        // name.
        const std::vector<ActionParameter> parameters = {
            {"value", ParameterKind::Text, text, ArgValue(text)},
            {"count " + text, ParameterKind::Integer, "how many", ArgValue(int64_t{-3})},
            {"flag", ParameterKind::Text, "", ArgValue(true)},
            {"ratio", ParameterKind::Text, "a share", ArgValue(0.25)},
            {"none", ParameterKind::Integer, "no default", std::nullopt},
        };
        // The first argument becomes the schema's own description.
        auto input = derive_input(text, parameters);
        ASSERT_TRUE(input);
        // The expected schema has keys in a required order: type, description, properties,
        // additionalProperties. The properties themselves follow parameter order.
        Ordered properties = Ordered::object();
        for (const auto& p : parameters) {
            Ordered prop = Ordered::object();
            prop["type"] = p.kind == ParameterKind::Integer ? "integer" : "string";
            prop["description"] = p.description;
            if (p.default_value) {
                prop["default"] =
                    std::visit([](const auto& v) { return Ordered(v); }, *p.default_value);
            }
            properties[p.name] = prop;
        }
        const Ordered schema = {{"type", "object"},
                                {"description", text},
                                {"properties", properties},
                                {"additionalProperties", false}};
        // In replace mode, invalid bytes are written as substitutes, so unlike a payload, a schema
        // whose text is not UTF-8 is still produced.
        EXPECT_EQ(input->schema, schema.dump(-1, ' ', false, Ordered::error_handler_t::replace))
            << text;
    }
}

// The description is the very text a JSON library writes for the same tree, also for texts a
// file name can hold: quotes, backslashes, control characters, other scripts, bytes that are
// not UTF-8 (replaced), in titles, contracts, input defaults and nested children.
TEST(Describe, WritesWhatAJsonLibraryWritesForTheSameTree) {
    using Json = nlohmann::ordered_json;
    // Compact text with invalid bytes replaced; describe_resources is compared against this form.
    const auto json_text = [](const Json& j) {
        return j.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    // The tree the description stands for, built with the library.
    std::function<Json(const Resource&)> tree = [&](const Resource& r) {
        // std::function lets the lambda call itself for the children. Keys are added in the order
        // the description must write them.
        Json out = Json::object();
        out["address"] = r.address;
        out["kind"] = r.kind;
        out["title"] = r.title;
        out["actions"] = Json::array();
        for (const auto& a : r.actions) {
            Json action = Json::object();
            action["name"] = a.name;
            action["title"] = a.title;
            // The operation type is written as its integer value.
            action["operation_type"] = static_cast<int>(a.operation_type);
            action["action_id"] = a.action_id;
            action["destructive"] = a.is_destructive;
            action["long_running"] = a.is_long_running();
            // awaits_peer is present only for long-running actions.
            if (a.is_long_running()) {
                action["awaits_peer"] = a.execution_kind.awaits_peer;
            }
            action["returns"] =
                a.return_kind == ReturnKind::OperationOutcome ? "outcome" : "nothing";
            if (a.contract) {
                const ActionContract& c = *a.contract;
                Json contract = Json::object();
                contract["requirements"] = c.requirements;
                contract["unavailable"] = c.unavailability
                                              ? Json{{"code", c.unavailability->code},
                                                     {"message", c.unavailability->message}}
                                              : Json(nullptr);
                // Confirmation is null when unset, else one of two fixed words.
                contract["confirmation"] = !c.confirmation ? Json(nullptr)
                                           : *c.confirmation == Confirmation::BeforeRunning
                                               ? Json("before-running")
                                               : Json("typed-phrase");
                // The effects form an array in field order, not an object.
                contract["effects"] = {c.effects.network, c.effects.persistence, c.effects.exposure,
                                       c.effects.data, c.effects.repetition};
                action["contract"] = contract;
            } else {
                action["contract"] = nullptr;
            }
            // The input schema is embedded as parsed JSON, not as a quoted string. No payload
            // appears anywhere in the tree, so describe_resources writes none either.
            action["input"] = a.input ? Json::parse(a.input->schema) : Json(nullptr);
            out["actions"].push_back(action);
        }
        out["children"] = Json::array();
        for (const auto& c : r.children) {
            out["children"].push_back(tree(c));
        }
        return out;
    };
    // Each text goes into titles, addresses, contract codes, messages, requirements and input
    // defaults below. The NUL is appended as its own string because a string built from a plain
    // char pointer stops at its first NUL.
    const std::string texts[] = {
        "plain.txt",
        "say \"hi\" \\ back\\slash/",
        std::string("ctl \x01\x1f\b\f\n\r\t \x7f", 13) + std::string(1, '\0') + "end",
        "Gr\xc3\xbc\xc3\x9f\xe2\x80\xa6 \xe6\x97\xa5 \xf0\x9f\x98\x80",
        "bad \xff byte",
        "cut \xe2\x82",
        "overlong \xc0\xaf and surrogate \xed\xa0\x80 and \xf4\x90\x80\x80",
        "",
    };
    for (const std::string& text : texts) {
        // The trace text goes through the same replacing dump, so every case prints as valid JSON
        // text.
        SCOPED_TRACE(json_text(Json(text)));
        ActionContract contract;
        contract.requirements = {"selection", text};
        contract.unavailability = Unavailability{"code " + text, text};
        contract.confirmation = Confirmation::TypedPhrase;
        contract.effects = {1, 2, 3, 2, 3};
        // The view action carries the full contract and is marked destructive; its title is the
        // case text.
        auto open = action_spec_with_payload("open", text, kView, "files.open", "x");
        ASSERT_TRUE(open);
        auto send = action_spec_with_payload("send", "Send", kEffect, "files.send", "");
        ASSERT_TRUE(send);
        // The child carries a long-running, peer-awaiting effect with a confirmation. It appears
        // both nested under r and as a second root below.
        Resource child =
            Resource::make("c:" + text, "k", text)
                .with_action(std::move(*send)
                                 .with_contract(
                                     {{}, {}, Confirmation::BeforeRunning, {}, {}, {0, 0, 0, 0, 1}})
                                 .execution({ExecutionKind::LongRunning, true})
                                 .returns(ReturnKind::OperationOutcome));
        Resource r =
            Resource::make("files.entry:00", "files.entry", text)
                .with_action(std::move(*open).with_contract(contract).destructive(true))
                .with_action(action_spec_with_text_input(
                    "rename", "Rename", "New name " + text, text, kEffect, "files.rename",
                    [](std::string_view name) -> std::expected<EncodedAction, std::string> {
                        return EncodedAction{kEffect, "files.rename", std::string(name)};
                    }));
        r.children.push_back(child);
        // A child with no actions must still produce an empty actions array.
        r.children.push_back(Resource::make("empty", "k", "no actions"));
        // Describing two roots gives an array of two trees: r with its two children, and the child
        // again on its own.
        EXPECT_EQ(describe_resources({r, child}), json_text(Json::array({tree(r), tree(child)})));
    }
    // No resources give an empty JSON array.
    EXPECT_EQ(describe_resources({}), "[]");
}

} // namespace
} // namespace morv_actions
