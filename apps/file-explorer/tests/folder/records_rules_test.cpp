// The shared reading rules, run over one record (the share record) in both its forms.
#include "folder/records.hpp"
#include "records_fixtures.hpp"

#include <gtest/gtest.h>

namespace fe = file_explorer;
using namespace records_fixtures;

namespace {

// Replaces only the first occurrence. If the text is missing, EXPECT_NE records a failure and the
// input comes back unchanged. Without that, a fixture change would quietly test the unedited
// record.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The share record with one grant, written in array form (grant in array form too).
std::string share_array(const std::string& grant_tail = R"(,"active",1,5)") {
    // The array form is positional: schema_version, record_id, observed_at_ms, then the grants.
    // Each grant is an array whose last slots come from grant_tail. With the default tail, those
    // slots are status "active", redemptions 1 and max_redemptions 5.
    return R"([1,"rec-1",1700000000000,[["g1",{"kind":"bearer_link"},"Edit",null,false,false,true,false)" +
           grant_tail + "]]]";
}

} // namespace

// Each text is read whole. A record may be written as an object or as an array with exactly the
// right number of slots; an array one slot short or one slot long is refused. Duplicate keys are
// refused even when spelled with an escape, and so are unknown keys in the record or a grant. Only
// trailing white space may follow the document. schema_version must be written as the integer 1,
// so -0 and 1.0 fail. Enum words are case-sensitive and may be a string or {word:null}.
TEST(RecordRules, TableOverTheShareRecord) {
    const std::string object = share().dump();
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"object form", object, true},
        {"array form", share_array(), true},
        {"array form, optional null", share_array(R"(,"active",1,null)"), true},
        {"array one short", share_array(R"(,"active",1)"), false},
        {"array one long", share_array(R"(,"active",1,5,0)"), false},
        {"outer array one short", R"([1,"rec-1",1700000000000])", false},
        {"duplicate key",
         replace_once(object, R"("record_id":"rec-1")",
                      R"("record_id":"rec-1","record_id":"rec-1")"),
         false},
        {"duplicate key spelled with an escape",
         replace_once(object, R"("record_id":"rec-1")",
                      R"("record_id":"rec-1","\u0072ecord_id":"rec-2")"),
         false},
        {"duplicate key inside a grant",
         replace_once(object, R"("used":true)", R"("used":true,"used":true)"), false},
        {"unknown key", replace_once(object, R"("grants":)", R"("note":"x","grants":)"), false},
        {"unknown key inside a grant",
         replace_once(object, R"("used":true)", R"("used":true,"note":1)"), false},
        {"missing required field", replace_once(object, R"("observed_at_ms":1700000000000,)", ""),
         false},
        {"missing required grant field", replace_once(object, R"("used":true,)", ""), false},
        {"missing optional field", replace_once(object, R"("expires_at_ms":1700000000000,)", ""),
         true},
        {"null optional field",
         replace_once(object, R"("expires_at_ms":1700000000000)", R"("expires_at_ms":null)"), true},
        {"null required field", replace_once(object, R"("used":true)", R"("used":null)"), false},
        {"trailing newline", object + "\n", true},
        {"trailing white space", object + " \t\r\n ", true},
        {"trailing garbage", object + "x", false},
        {"second document", object + "{}", false},
        {"schema_version -1",
         replace_once(object, R"("schema_version":1)", R"("schema_version":-1)"), false},
        {"schema_version 1.0",
         replace_once(object, R"("schema_version":1)", R"("schema_version":1.0)"), false},
        {"schema_version 65536",
         replace_once(object, R"("schema_version":1)", R"("schema_version":65536)"), false},
        {"schema_version 2", replace_once(object, R"("schema_version":1)", R"("schema_version":2)"),
         false},
        {"schema_version -0",
         replace_once(object, R"("schema_version":1)", R"("schema_version":-0)"), false},
        {"permission View", object, true},
        {"permission view", replace_once(object, R"("View")", R"("view")"), false},
        {"permission {View:null}", replace_once(object, R"("View")", R"({"View":null})"), true},
        {"permission {View:0}", replace_once(object, R"("View")", R"({"View":0})"), false},
        {"status Active", replace_once(object, R"("active")", R"("Active")"), false},
        {"text where a number goes",
         replace_once(object, R"("redemptions":1)", R"("redemptions":"1")"), false},
        {"redemptions over 32 bits",
         replace_once(object, R"("redemptions":1)", R"("redemptions":4294967296)"), false},
        {"person key of 31 bytes", replace_once(object, "[7,8,", "[8,"), false},
        {"record_id as number", replace_once(object, R"("record_id":"rec-1")", R"("record_id":1)"),
         false},
        {"not a record", "\"share\"", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // The text is printed too, so a failing edit can be seen.
        EXPECT_EQ(fe::folder::read_share_projection(c.text).has_value(), c.accepted)
            << c.what << ": " << c.text;
    }
}

// The object built here carries the same values as share_array(): a bearer-link subject, Edit, a
// null expiry and a limit of 5. Reading either form must give equal projections.
TEST(RecordRules, ArrayAndObjectFormsReadTheSame) {
    auto from_array = fe::folder::read_share_projection(share_array());
    ojson g = grant();
    g["subject"] = {{"kind", "bearer_link"}};
    g["permission"] = "Edit";
    g["expires_at_ms"] = nullptr;
    // share(0) has no grants, so the pushed grant is the only one, matching the array's single
    // grant.
    ojson doc = share(0);
    doc["grants"].push_back(g);
    auto from_object = fe::folder::read_share_projection(doc.dump());
    ASSERT_TRUE(from_array);
    ASSERT_TRUE(from_object);
    EXPECT_EQ(*from_array, *from_object);
    EXPECT_EQ(from_array->grants.at(0).permission, fe::folder::SharePermission::Edit);
    EXPECT_FALSE(from_array->grants.at(0).expires_at_ms);
    EXPECT_EQ(from_array->grants.at(0).max_redemptions, 5u);
    EXPECT_TRUE(
        std::holds_alternative<fe::folder::SubjectBearerLink>(from_array->grants.at(0).subject));
}

// Conflict status words are capitalised, while availability policy words are lower case; each word
// is checked through its own record reader.
TEST(RecordRules, ConflictWordsAreCapitalisedAndPolicyWordsLowerCase) {
    struct Case {
        const char* status;
        bool accepted;
    };
    for (const Case c : {Case{"Open", true}, Case{"open", false}, Case{"Resolved", false}}) {
        // A resolved conflict needs its resolution, so "Resolved" alone fails the conflict check.
        ojson doc = history();
        doc["conflicts"][0]["status"] = c.status;
        EXPECT_EQ(fe::folder::read_history_projection(doc.dump()).has_value(), c.accepted)
            << c.status;
    }
    for (const Case c : {Case{"pinned", true}, Case{"Pinned", false}, Case{"automatic", true}}) {
        ojson doc = availability();
        doc["policy"] = c.status;
        EXPECT_EQ(fe::folder::read_availability_projection(doc.dump()).has_value(), c.accepted)
            << c.status;
    }
}
