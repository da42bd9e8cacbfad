#pragma once
// The description of a listed entry's resource, as the Resource lookup answers it, written from
// pieces built once per shape of entry. An entry's actions, with their titles, contracts and
// inputs, are the same for every entry of one shape: the window's language, whether it shows
// the trash, the nearby devices, whether the entry is a record, which availability actions it
// has, what a trash folder refuses of its writes. Only its address, its title and the default
// of its typed new name differ, and those are written into the pieces. The text is byte for byte
// what describe_resources writes for entry_resource(state, entry, EntryVariant::Lookup).
#include "actions/resource_state.hpp"
#include "folder/listing.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::actions {

class EntryDescriptions {
public:
    std::string describe(const ResourceState& state, const folder::FileEntry& entry);

    // How many shapes have pieces in use (kept: the latest few; a shape whose pieces could not
    // be cut is described in full and not counted).
    size_t shapes() const {
        return static_cast<size_t>(
            std::count_if(kept_.begin(), kept_.end(), [](const Pieces& p) { return p.usable; }));
    }

private:
    // What the description depends on besides the entry's address and name.
    struct Shape {
        i18n::LanguageId language;
        bool in_trash = false;
        std::vector<PublishedDevice> devices;
        bool record = false;
        std::optional<uint8_t> availability;
        EntryRefusals refused; // what a trash folder refuses of the entry's own writes
        bool operator==(const Shape&) const = default;
    };
    // The description of a shape cut where the entry's own texts go: texts[0], a mark,
    // texts[1], ... A shape whose texts hold a mark elsewhere (a device named like one) is not
    // usable: its entries are described in full.
    struct Pieces {
        Shape shape;
        bool usable = false;
        std::vector<std::string> texts;
        std::vector<bool> name_marks; // per mark: the name (true) or the address (false)
    };

    static Shape shape_of(const ResourceState& state, const folder::FileEntry& entry);
    static Pieces build(const ResourceState& state, const folder::FileEntry& entry, Shape shape);
    static std::string compose(const Pieces& pieces, const folder::FileEntry& entry);

    std::vector<Pieces> kept_;
};

} // namespace file_explorer::actions
