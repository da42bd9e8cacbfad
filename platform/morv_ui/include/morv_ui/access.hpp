#pragma once
// Accessibility nodes: what a widget tells assistive technology about itself (role, texts,
// states, bounds, children), keyed by a hash of a stable id so a node is found again across
// rebuilds of the tree.
#include <morv_ui/geometry.hpp>

#include <morv_actions/actions.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv_ui {

// Role values of the toolkit's role enumeration.
enum class Role : uint16_t {
    Unknown = 0,
    Dialog = 1,
    Region = 2,
    Group = 3,
    Toolbar = 4,
    Navigation = 5,
    Tree = 6,
    TreeItem = 7,
    List = 8,
    ListItem = 9,
    Grid = 10,
    GridCell = 11,
    Menu = 12,
    MenuItem = 13,
    TextInput = 14,
    ComboBox = 15,
    Image = 16,
    Button = 17,
    ToggleButton = 18,
    RadioGroup = 19,
    RadioButton = 20,
    Link = 21,
    ProgressIndicator = 22,
    Status = 23,
    Container = 24,
    ScrollView = 25,
    Tab = 26,
    StaticText = 33,
    Heading = 34,
    Description = 35,
};

// Key of a node id: FNV-1a 64 over the id's bytes followed by one 0xFF byte.
uint64_t access_key(std::string_view id);

struct AccessNode {
    Role role = Role::Unknown;
    std::optional<uint64_t> key;
    std::string id;
    std::string id_copy; // kept alongside `id` (the second copy that with_id replaces)
    std::optional<std::string> label;
    std::optional<std::string> description;
    std::optional<std::string> value;
    std::optional<Rect> bounds;
    bool focused = false;
    bool selected = false;
    // The node stands for where the user is now (the current folder, the current breadcrumb).
    bool current = false;
    bool state_flag = false; // error/invalid state (meaning by role)
    bool modal = false;
    bool focusable = false;
    bool disabled = false;
    std::optional<size_t> position; // 1-based position in a set
    std::optional<size_t> set_size;
    // The action that activating the node invokes (buttons, segmented controls).
    std::optional<morv_actions::ActionBinding> action;
    std::vector<AccessNode> children;

    AccessNode() = default;
    explicit AccessNode(Role r) : role(r) {}

    // Sets the key to access_key(id) and replaces both id fields.
    AccessNode with_id(std::string_view new_id) &&;
    AccessNode with_label(std::string text) &&;
    AccessNode with_description(std::string text) &&;
    AccessNode with_value(std::string text) &&;
    AccessNode with_optional_value(std::optional<std::string> text) &&;
    AccessNode with_bounds(Rect r) &&;
    AccessNode with_focused(bool flag) &&;
    AccessNode with_selected(bool flag) &&;
    AccessNode with_current(bool flag) &&;
    AccessNode with_state_flag(bool flag) &&;
    AccessNode with_position(size_t position_1based, size_t size) &&;
    AccessNode with_children(std::vector<AccessNode> nodes) &&;
    AccessNode with_child(AccessNode node) &&;
    AccessNode with_action(morv_actions::ActionBinding binding) &&;

    // Depth-first search by key (this node first).
    const AccessNode* find_by_key(uint64_t k) const;
    const AccessNode* find_by_id(std::string_view node_id) const;
};

} // namespace morv_ui
