// What the real root publishes to other programs: the description a Resource call answers for
// an address is the description of the resource found there, for every address the window
// publishes (the folder, its entries however many, the places, the templates reached only
// through the tree) and for addresses of nothing, also after the folder changed.
#include "root_fixture.hpp"

#include "actions/addresses.hpp"

#include <morv_actions/describe.hpp>

#include <optional>
#include <string>

using namespace root_test;
using namespace file_explorer;

namespace {

struct PublishedFixture : RootFixture {
    ScopedEnv templates{"XDG_TEMPLATES_DIR", (tmp / "Templates").c_str()};
    PublishedFixture() : RootFixture({"a.txt", "notes \"draft\".txt"}) {
        fs::create_directories(start() / "dir");
        // More entries than the tree publishes: the last ones are reached by address only.
        for (int i = 0; i < 140; ++i) {
            test_support::write_file(start() / ("file-" + std::to_string(i) + ".txt"), "x");
        }
        test_support::write_file(tmp / "Templates" / "Note.txt", "note");
        widget->reload();
    }

    // The description of the resource resource_for finds, as a Resource call answered it
    // before the root wrote descriptions itself.
    std::optional<std::string> described(const std::string& address) const {
        auto found = widget->resource_for({}, address);
        if (!found) {
            return std::nullopt;
        }
        return morv_actions::describe_resources({*found});
    }
};

TEST(Published, ADescriptionIsThatOfTheResourceAtItsAddress) {
    PublishedFixture f;
    std::vector<std::string> addresses = {"files.entry:" + std::string(32, '0'), "nowhere"};
    for (const auto& r : f.w().resources({})) {
        addresses.push_back(r.address);
        for (const auto& child : r.children) {
            addresses.push_back(child.address);
        }
    }
    for (const auto& e : f.w().entries()) {
        addresses.push_back(actions::entry_action_address(e));
    }
    ASSERT_GT(addresses.size(), 150u);
    size_t found = 0;
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        const auto want = f.described(address);
        EXPECT_EQ(f.w().describe_resource(address), want);
        found += want.has_value() ? 1 : 0;
    }
    EXPECT_GT(found, 145u);

    // The folder changes: a new file, and a file of the same shape renamed.
    test_support::write_file(f.start() / "new.txt", "n");
    fs::rename(f.start() / "a.txt", f.start() / "renamed \\ a.txt");
    f.w().reload();
    for (const char* name : {"new.txt", "renamed \\ a.txt", "a.txt"}) {
        SCOPED_TRACE(name);
        const std::string address = actions::entry_address(f.start() / name);
        EXPECT_EQ(f.w().describe_resource(address), f.described(address));
    }
    EXPECT_FALSE(f.w().describe_resource(actions::entry_address(f.start() / "a.txt")));
}

} // namespace
