// Accessibility node builders and keys.
#include <morv_ui/access.hpp>

#include <morv_base/digest.hpp>

namespace morv_ui {

// Builds accessibility nodes with chained rvalue setters, each of which moves the node it was
// called on into its return value, so a chain such as
// AccessNode(Role::Button).with_id(x).with_label(y) yields one finished node. access_key hashes an
// id with morv_base::fnv1a64, then feeds a fixed one-byte tail into a second fnv1a64 call seeded
// with the first hash. find_by_key and find_by_id search a node and its subtree for a match.
uint64_t access_key(std::string_view id) {
    const uint64_t h = morv_base::fnv1a64(id);
    const std::string_view tail("\xFF", 1);
    return morv_base::fnv1a64(tail, h);
}

// Sets the key from the same text as the id, so find_by_key(access_key(id)) can reach this node
// just as find_by_id(id) does; the id text is stored in both id and id_copy.
AccessNode AccessNode::with_id(std::string_view new_id) && {
    key = access_key(new_id);
    id = std::string(new_id);
    id_copy = std::string(new_id);
    return std::move(*this);
}
AccessNode AccessNode::with_label(std::string text) && {
    label = std::move(text);
    return std::move(*this);
}
AccessNode AccessNode::with_description(std::string text) && {
    description = std::move(text);
    return std::move(*this);
}
AccessNode AccessNode::with_value(std::string text) && {
    value = std::move(text);
    return std::move(*this);
}
// Unlike with_value, this one accepts std::nullopt, which clears a value set earlier in the chain.
AccessNode AccessNode::with_optional_value(std::optional<std::string> text) && {
    value = std::move(text);
    return std::move(*this);
}
AccessNode AccessNode::with_bounds(Rect r) && {
    bounds = r;
    return std::move(*this);
}
AccessNode AccessNode::with_focused(bool flag) && {
    focused = flag;
    return std::move(*this);
}
AccessNode AccessNode::with_selected(bool flag) && {
    selected = flag;
    return std::move(*this);
}
AccessNode AccessNode::with_current(bool flag) && {
    current = flag;
    return std::move(*this);
}
AccessNode AccessNode::with_state_flag(bool flag) && {
    state_flag = flag;
    return std::move(*this);
}
AccessNode AccessNode::with_position(size_t position_1based, size_t size) && {
    position = position_1based;
    set_size = size;
    return std::move(*this);
}
AccessNode AccessNode::with_children(std::vector<AccessNode> nodes) && {
    children = std::move(nodes);
    return std::move(*this);
}
// Appends to the existing children, whereas with_children replaces the whole list.
AccessNode AccessNode::with_child(AccessNode node) && {
    children.push_back(std::move(node));
    return std::move(*this);
}
AccessNode AccessNode::with_action(morv_actions::ActionBinding binding) && {
    action = std::move(binding);
    return std::move(*this);
}

// Depth-first pre-order search: this node first, then each child's subtree in order. With
// duplicate keys the first node reached wins, and nullptr means no match. Recursion depth equals
// tree depth.
const AccessNode* AccessNode::find_by_key(uint64_t k) const {
    if (key == k) {
        return this;
    }
    for (const auto& c : children) {
        if (auto* f = c.find_by_key(k)) {
            return f;
        }
    }
    return nullptr;
}

// Uses the same pre-order search as find_by_key, but compares the stored id text instead of the
// hash.
const AccessNode* AccessNode::find_by_id(std::string_view node_id) const {
    if (id == node_id) {
        return this;
    }
    for (const auto& c : children) {
        if (auto* f = c.find_by_id(node_id)) {
            return f;
        }
    }
    return nullptr;
}

} // namespace morv_ui
