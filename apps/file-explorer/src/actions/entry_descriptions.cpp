// Entry descriptions from pieces built once per shape (see entry_descriptions.hpp).
#include "actions/entry_descriptions.hpp"

#include "actions/addresses.hpp"
#include "actions/entry_resources.hpp"

#include <morv_actions/builders.hpp>
#include <morv_actions/describe.hpp>

#include <algorithm>

namespace file_explorer::actions {

namespace {

// Stand-ins for the entry's own texts while a shape's pieces are built, and how they show in
// the description (JSON strings).
constexpr std::string_view kAddressStandIn = "@@morv-entry-address@@";
constexpr std::string_view kNameStandIn = "@@morv-entry-name@@";
constexpr std::string_view kAddressMark = "\"@@morv-entry-address@@\"";
constexpr std::string_view kNameMark = "\"@@morv-entry-name@@\"";
// Shapes kept: the entries of one folder come in a few.
constexpr size_t kShapesKept = 8;

std::string described(const ResourceState& state, const folder::FileEntry& entry) {
    return morv_actions::describe_resources({entry_resource(state, entry, EntryVariant::Lookup)});
}

} // namespace

EntryDescriptions::Shape EntryDescriptions::shape_of(const ResourceState& state,
                                                     const folder::FileEntry& entry) {
    return {i18n::current_language(),
            state.in_trash,
            state.devices,
            entry.record_id.has_value(),
            availability_actions_of(entry),
            state.entry_refusals ? state.entry_refusals(entry) : EntryRefusals{}};
}

EntryDescriptions::Pieces EntryDescriptions::build(const ResourceState& state,
                                                   const folder::FileEntry& entry, Shape shape) {
    Pieces pieces{std::move(shape), true, {}, {}};
    folder::FileEntry stand_in = entry;
    stand_in.name = std::string(kNameStandIn);
    auto resource = entry_resource(state, stand_in, EntryVariant::Lookup);
    resource.address = std::string(kAddressStandIn);
    const std::string text = morv_actions::describe_resources({resource});
    size_t from = 0;
    for (;;) {
        const size_t address = text.find(kAddressMark, from);
        const size_t name = text.find(kNameMark, from);
        const size_t at = std::min(address, name);
        pieces.texts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) {
            break;
        }
        pieces.name_marks.push_back(at == name);
        from = at + (at == name ? kNameMark.size() : kAddressMark.size());
    }
    // The stand-ins must have gone only where the entry's texts go: one address, the title,
    // and the new name's default unless in the trash. Told apart from the rest only then, and
    // checked once against this entry described in full.
    const auto names =
        static_cast<size_t>(std::count(pieces.name_marks.begin(), pieces.name_marks.end(), true));
    pieces.usable = pieces.name_marks.size() == names + 1 &&
                    names == (pieces.shape.in_trash ? 1u : 2u) &&
                    compose(pieces, entry) == described(state, entry);
    return pieces;
}

std::string EntryDescriptions::compose(const Pieces& pieces, const folder::FileEntry& entry) {
    const std::string address = morv_actions::json_string_payload(entry_action_address(entry));
    const std::string name = morv_actions::json_string_payload(entry.name);
    size_t size = 0;
    for (const auto& text : pieces.texts) {
        size += text.size();
    }
    std::string out;
    out.reserve(size + pieces.name_marks.size() * std::max(address.size(), name.size()));
    for (size_t i = 0; i < pieces.texts.size(); ++i) {
        out += pieces.texts[i];
        if (i < pieces.name_marks.size()) {
            out += pieces.name_marks[i] ? name : address;
        }
    }
    return out;
}

std::string EntryDescriptions::describe(const ResourceState& state,
                                        const folder::FileEntry& entry) {
    Shape shape = shape_of(state, entry);
    auto kept = std::find_if(kept_.begin(), kept_.end(),
                             [&](const Pieces& pieces) { return pieces.shape == shape; });
    if (kept == kept_.end()) {
        if (kept_.size() >= kShapesKept) {
            kept_.pop_back();
        }
        kept_.insert(kept_.begin(), build(state, entry, std::move(shape)));
        kept = kept_.begin();
    } else if (kept != kept_.begin()) {
        std::rotate(kept_.begin(), kept, kept + 1);
        kept = kept_.begin();
    }
    return kept->usable ? compose(*kept, entry) : described(state, entry);
}

} // namespace file_explorer::actions
