// The session-bus channel against a private bus daemon: a client thread calls the window's
// methods while this thread plays the UI thread and serves them; every root operation must run
// on the serving thread, and each answer must come back in the shape the interface promises.
#include "actions/bus_channel.hpp"

#include "actions/after_answer.hpp"
#include "actions/turn_queue.hpp"

#include "search/search_entries.hpp"
#include "search/search_providers.hpp"

#include <morv_actions/builders.hpp>
#include <morv_base/clock.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/search.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace file_explorer::actions {
using search::CatalogHandle;
using search::encode_action_address;
using search::ResolvingSearchProvider;
using search::upsert_search_entry;
namespace {

// A private session bus for one test; the daemon is stopped with the object. With a
// configuration file, the daemon runs by it instead of the session's defaults.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& config = {}) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string config_option =
            config.empty() ? std::string("--session") : "--config-file=" + config;
        const char* argv[] = {"dbus-daemon", config_option.c_str(), "--nofork",
                              "--nopidfile", "--print-address",     nullptr};
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv),
                         environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (pid_ > 0) {
            FILE* in = ::fdopen(out[0], "r");
            char line[1024] = {};
            if (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
                address_ = line;
                while (!address_.empty() && address_.back() == '\n') {
                    address_.pop_back();
                }
            }
            if (in != nullptr) {
                std::fclose(in);
            }
        } else {
            ::close(out[0]);
        }
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }
    // Stops the daemon, as one too busy to read would be, and lets it go on.
    void pause() const { ::kill(pid_, SIGSTOP); }
    void resume() const { ::kill(pid_, SIGCONT); }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// A root that answers a few operations and notes on which thread each ran.
class TestRoot final : public morv_ui::Widget {
public:
    std::thread::id serving_thread = std::this_thread::get_id();
    std::atomic<int> off_thread_calls{0};
    std::optional<morv_ui::OperationId> running;

    void note() const {
        if (std::this_thread::get_id() != serving_thread) {
            ++const_cast<TestRoot*>(this)->off_thread_calls;
        }
    }
    morv_ui::NodeId build_layout(morv_ui::LayoutTree& tree,
                                 const morv_ui::LayoutContext&) override {
        return tree.new_leaf({});
    }
    void apply_layout(const morv_ui::LayoutTree&, morv_ui::NodeId, morv_ui::Point) override {}
    void draw(morv_ui::DrawContext&) override {}
    void handle_event(const morv_ui::Event&, morv_ui::EventContext&) override {}
    std::string_view widget_type_name() const override { return "TestRoot"; }
    morv_ui::Rect widget_bounds() const override { return {}; }

    // The folder's title: a large one makes every listing a large answer.
    std::string title = "Quarterly Reports";

    morv_actions::Resource folder() const {
        auto refresh = morv_actions::action_spec_with_payload(
            "refresh", "Refresh", morv_actions::OperationType::Effect, "test.echo", "");
        auto rename = morv_actions::action_spec_with_text_input(
            "rename", "Rename", "New name", "x", morv_actions::OperationType::Effect, "test.echo",
            [](std::string_view name) -> std::expected<morv_actions::EncodedAction, std::string> {
                return morv_actions::EncodedAction{morv_actions::OperationType::Effect, "test.echo",
                                                   std::string(name)};
            });
        return morv_actions::Resource::make("test.folder:1", "test.folder", title)
            .with_action(*refresh)
            .with_action(std::move(rename));
    }
    std::vector<morv_actions::Resource>
    resources(const morv_actions::ActionContext&) const override {
        note();
        return {folder()};
    }
    std::optional<morv_actions::Resource> resource_for(const morv_actions::ActionContext&,
                                                       std::string_view address) const override {
        note();
        if (address == "test.folder:1") {
            return folder();
        }
        return std::nullopt;
    }
    std::shared_ptr<morv_ui::SearchProvider> catalog = [] {
        CatalogHandle handle("places");
        morv_ui::SearchResult entry =
            encode_action_address("archive", "Quarterly archive", {"test.place:1", "open"});
        entry.icon = morv_ui::icons::kFolder;
        (void)upsert_search_entry(handle.catalog, "test.place:1", "Quarterly archive",
                                  std::move(entry));
        return std::make_shared<ResolvingSearchProvider>(handle, "open");
    }();
    std::vector<std::shared_ptr<morv_ui::SearchProvider>> search_providers() const override {
        note();
        return {catalog};
    }
    std::vector<std::string> payloads;
    std::shared_future<void> answered; // set by a caller once it has its answer
    morv_ui::InvokeAnswer
    invoke_resource_operation(bool, const morv_ui::ResourceInvocation& inv) override {
        note();
        if (inv.action_id == "test.echo" && inv.operation_type == 1) {
            payloads.push_back(inv.payload);
            return {morv_ui::InvokeResult::done(), true};
        }
        if (inv.action_id == "test.refuse") {
            return {morv_ui::InvokeResult::refuse("not now"), true};
        }
        if (inv.action_id == "test.refuse-bytes") {
            // A refusal that names a file whose name is not UTF-8, with a NUL byte in it.
            return {morv_ui::InvokeResult::refuse(std::string("no \xff.txt\0 here", 14)), true};
        }
        if (inv.action_id == "test.later") {
            // Work the answer need not wait for: it waits for the caller to have the answer.
            after_answer([this] {
                const bool after =
                    answered.valid() &&
                    answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
                payloads.push_back(after ? "work after the answer" : "work before the answer");
            });
            return {morv_ui::InvokeResult::done(), true};
        }
        if (inv.action_id == "test.tick") {
            // A call that takes 10 ms of the window's time.
            clock->advance(std::chrono::milliseconds(10));
            payloads.push_back(inv.payload);
            return {morv_ui::InvokeResult::done(), true};
        }
        if (inv.action_id == "test.count") {
            after_answer([this] { payloads.push_back("counted " + std::to_string(++counted)); });
            return {morv_ui::InvokeResult::done(), true};
        }
        return {std::nullopt, false};
    }
    int counted = 0;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    morv_ui::StartOutcome
    start_resource_operation(const morv_ui::OperationId& id,
                             const morv_ui::ResourceInvocation& inv) override {
        note();
        if (inv.action_id == "test.slow") {
            running = id;
            return {morv_ui::StartOutcome::Kind::Started, std::nullopt, {}};
        }
        return Widget::start_resource_operation(id, inv);
    }
    std::optional<morv_ui::FinishedOperation>
    poll_resource_operation(const morv_ui::OperationId& id) override {
        note();
        if (running && *running == id) {
            running.reset();
            return morv_ui::FinishedOperation{id, morv_ui::InvokeResult::refuse("it failed")};
        }
        return std::nullopt;
    }
};

struct Client {
    sd_bus* bus = nullptr;
    explicit Client(const std::string& address) {
        if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
            bus = sd_bus_flush_close_unref(bus);
        }
    }
    ~Client() { sd_bus_flush_close_unref(bus); }

    // Calls Start or Poll: an operation id of `size` bytes, then the rest.
    sd_bus_message* call_with_id(const char* method, const uint8_t* id, size_t size,
                                 const char* types = nullptr, const char* action = nullptr,
                                 std::string* error_name = nullptr) {
        sd_bus_message* m = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        if (sd_bus_message_new_method_call(bus, &m, kBusName, kBusPath, kBusInterface, method) <
                0 ||
            sd_bus_message_append_array(m, 'y', id, size) < 0 ||
            (types != nullptr && sd_bus_message_append(m, types, 1, action, "") < 0) ||
            sd_bus_call(bus, m, 0, &error, &reply) < 0) {
            if (error_name != nullptr && error.name != nullptr) {
                *error_name = error.name;
            }
            reply = sd_bus_message_unref(reply);
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(m);
        return reply;
    }

    // Calls a method and reads the reply's strings (or the error name).
    std::pair<std::vector<std::string>, std::string> call(const char* method, const char* types,
                                                          auto... args) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::pair<std::vector<std::string>, std::string> out;
        if (sd_bus_call_method(bus, kBusName, kBusPath, kBusInterface, method, &error, &reply,
                               types, args...) < 0) {
            out.second = error.name != nullptr ? error.name : "failed";
        } else {
            const char* text = nullptr;
            while (sd_bus_message_read_basic(reply, 's', &text) > 0) {
                out.first.emplace_back(text);
            }
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return out;
    }
};

// A client that sends its calls without waiting for each answer, as a flood does, and
// collects the answers ("handled", "refused", or the error's name) in the order it sent them.
struct Pipelined : Client {
    struct Sent {
        Pipelined* client = nullptr;
        std::string outcome; // empty until answered
    };
    std::deque<Sent> sent;
    size_t answered = 0;

    using Client::Client;

    void invoke(const char* action, const std::string& payload) {
        Sent& call = sent.emplace_back(Sent{this, {}});
        sd_bus_call_method_async(
            bus, nullptr, kBusName, kBusPath, kBusInterface, "Invoke",
            [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
                auto* call = static_cast<Sent*>(userdata);
                const char* outcome = nullptr;
                if (const sd_bus_error* e = sd_bus_message_get_error(m); e != nullptr) {
                    call->outcome = e->name != nullptr ? e->name : "error";
                } else if (sd_bus_message_read(m, "s", &outcome) >= 0 && outcome != nullptr) {
                    call->outcome = outcome;
                }
                ++call->client->answered;
                return 0;
            },
            &call, "yss", uint8_t{1}, action, payload.c_str());
        sd_bus_flush(bus);
    }
    // Reads the answers that arrived, without waiting.
    void read_answers() {
        while (sd_bus_process(bus, nullptr) > 0) {
        }
    }
    std::string unique_name() {
        const char* name = nullptr;
        sd_bus_get_unique_name(bus, &name);
        return name != nullptr ? name : "";
    }
    std::vector<std::string> outcomes() const {
        std::vector<std::string> out;
        for (const auto& call : sent) {
            out.push_back(call.outcome);
        }
        return out;
    }
    // Reads answers until `count` have come (up to ten seconds).
    bool await_answers(size_t count) {
        for (int i = 0; i < 10000 && answered < count; ++i) {
            read_answers();
            sd_bus_wait(bus, 1000);
        }
        return answered >= count;
    }
};

// Waits (up to ten seconds) until `done` holds, doing `step` in between.
bool wait_until(
    const std::function<bool()>& done, const std::function<void()>& step = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }) {
    for (int i = 0; i < 10000; ++i) {
        if (done()) {
            return true;
        }
        step();
    }
    return done();
}

// Makes the client known to the window: one call, served and answered; the window then queues
// its calls at once instead of holding a few until the bus daemon has said who it is.
void introduce(Pipelined& client, BusChannel& channel, TestRoot& root) {
    client.invoke("test.refuse", "");
    ASSERT_TRUE(wait_until([&] { return client.answered == 1; },
                           [&] {
                               channel.serve(root);
                               client.read_answers();
                               sd_bus_wait(client.bus, 1000);
                           }));
    client.sent.clear();
    client.answered = 0;
}

TEST(BusChannel, CallsAreServedOnTheServingThread) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    std::atomic<int> wakes{0};
    auto channel = BusChannel::open({kBusName, [&] { ++wakes; }, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    EXPECT_TRUE((*channel)->owns_name());
    TestRoot root;

    auto calls = std::async(std::launch::async, [&] {
        Client c(daemon.address());
        std::vector<std::pair<std::vector<std::string>, std::string>> out;
        out.push_back(c.call("Invoke", "yss", uint8_t{1}, "test.echo", "\"p\""));
        out.push_back(c.call("Invoke", "yss", uint8_t{1}, "test.refuse", ""));
        out.push_back(c.call("Invoke", "yss", uint8_t{2}, "test.echo", ""));
        out.push_back(c.call("Resource", "s", "nowhere"));
        out.push_back(c.call("InvokeAction", "ssa{sv}", "test.folder:1", "rename", 1, "value", "s",
                             "final.txt"));
        out.push_back(c.call("InvokeAction", "ssa{sv}", "test.folder:1", "missing", 0));
        out.push_back(c.call("Search", "s", "quarterly"));
        // What a caller may not hand over: over-long texts, argument kinds no action takes.
        const std::string huge(70 * 1024, 'x');
        out.push_back(c.call("Invoke", "yss", uint8_t{1}, "test.echo", huge.c_str()));
        out.push_back(
            c.call("InvokeAction", "ssa{sv}", "test.folder:1", "rename", 1, "value", "ay", 0));
        out.push_back(c.call("ListResources", ""));
        const uint8_t id[16] = {7};
        auto read_pair = [](sd_bus_message* reply) {
            std::pair<std::vector<std::string>, std::string> pair;
            const char* a = nullptr;
            const char* b = nullptr;
            if (reply != nullptr && sd_bus_message_read(reply, "ss", &a, &b) >= 0) {
                pair.first = {a, b};
            }
            sd_bus_message_unref(reply);
            return pair;
        };
        out.push_back(read_pair(c.call_with_id("Start", id, 16, "yss", "test.slow")));
        std::string short_id_error;
        sd_bus_message_unref(c.call_with_id("Start", id, 3, "yss", "test.slow", &short_id_error));
        out.push_back({{}, short_id_error});
        sd_bus_message* polled = c.call_with_id("Poll", id, 16);
        int finished = 0, succeeded = 0;
        const char* text = nullptr;
        if (polled != nullptr &&
            sd_bus_message_read(polled, "bbs", &finished, &succeeded, &text) >= 0) {
            out.push_back({{std::to_string(finished), std::to_string(succeeded), text}, ""});
        }
        sd_bus_message_unref(polled);
        // Answers are valid UTF-8 and end at a NUL byte.
        out.push_back(c.call("Invoke", "yss", uint8_t{1}, "test.refuse-bytes", ""));
        return out;
    });
    while (calls.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        (*channel)->serve(root);
    }
    const auto out = calls.get();
    ASSERT_EQ(out.size(), 14u);
    using Strings = std::vector<std::string>;
    EXPECT_EQ(out[0].first, (Strings{"handled", ""}));
    EXPECT_EQ(out[1].first, (Strings{"refused", "not now"}));
    EXPECT_EQ(out[2].first, (Strings{"unhandled", ""}));
    EXPECT_EQ(out[3].second, "io.morv.FileExplorer.Error.UnknownResource");
    EXPECT_EQ(out[4].first, (Strings{"handled", ""}));
    EXPECT_EQ(root.payloads, (Strings{"\"p\"", "final.txt"}));
    EXPECT_EQ(out[5].first[0], "refused");
    const auto hits = nlohmann::json::parse(out[6].first.at(0));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]["catalog"], "places"); // the catalog's hit first, with its icon
    EXPECT_EQ(hits[0]["action"], "test.place:1#open");
    EXPECT_EQ(hits[0]["icon"], "folder");
    EXPECT_EQ(hits[1]["action"], "test.folder:1#refresh");
    EXPECT_EQ(out[7].second, "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(out[8].second, "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(root.payloads.size(), 2u); // neither reached the root
    EXPECT_EQ(nlohmann::json::parse(out[9].first.at(0))[0]["address"], "test.folder:1");
    EXPECT_EQ(out[10].first, (Strings{"started", ""}));
    EXPECT_EQ(out[11].second, "org.freedesktop.DBus.Error.InvalidArgs"); // not 16 bytes
    EXPECT_EQ(out[12].first, (Strings{"1", "0", "it failed"}));
    EXPECT_EQ(out[13].first, (Strings{"refused", "no \xEF\xBF\xBD.txt"}));
    EXPECT_EQ(root.off_thread_calls.load(), 0);
    EXPECT_GT(wakes.load(), 0);
}

// A caller has its answer before the work the answer need not wait for, and its next call is
// answered only after that work; outside an answer the work runs at once.
TEST(BusChannel, WorkAfterAnAnswerRunsOnceItIsSentAndBeforeTheNextCall) {
    int ran = 0;
    after_answer([&] { ++ran; });
    EXPECT_EQ(ran, 1);

    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    auto channel = BusChannel::open({kBusName, [] {}, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    TestRoot root;
    std::promise<void> answered;
    root.answered = answered.get_future().share();
    auto calls = std::async(std::launch::async, [&] {
        Client c(daemon.address());
        auto first = c.call("Invoke", "yss", uint8_t{1}, "test.later", "");
        answered.set_value();
        auto next = c.call("Invoke", "yss", uint8_t{1}, "test.echo", "\"next\"");
        return std::pair(first, next);
    });
    while (calls.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        (*channel)->serve(root);
    }
    const auto [first, next] = calls.get();
    using Strings = std::vector<std::string>;
    EXPECT_EQ(first.first, (Strings{"handled", ""}));
    EXPECT_EQ(next.first, (Strings{"handled", ""}));
    EXPECT_EQ(root.payloads, (Strings{"work after the answer", "\"next\""}));
}

// A caller that repeats one call in a burst has its work done once before its next other call,
// and once after its last call.
TEST(BusChannel, TheSameCallMadeAgainTakesOverTheWorkHeldAfterItsAnswer) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    auto channel = BusChannel::open({kBusName, [] {}, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    TestRoot root;
    auto calls = std::async(std::launch::async, [&] {
        Client c(daemon.address());
        std::vector<std::string> outcomes;
        for (const char* id :
             {"test.count", "test.count", "test.count", "test.echo", "test.count"}) {
            auto [texts, error] = c.call("Invoke", "yss", uint8_t{1}, id, "\"next\"");
            outcomes.push_back(texts.empty() ? error : texts.front());
        }
        return outcomes;
    });
    // The linger keeps the burst in one serve, as the window's loop does.
    while (calls.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        (*channel)->serve(root, std::chrono::milliseconds(300), std::chrono::seconds(5));
    }
    using Strings = std::vector<std::string>;
    EXPECT_EQ(calls.get(), Strings(5, "handled"));
    EXPECT_EQ(root.payloads, (Strings{"counted 1", "\"next\"", "counted 2"}));
}

TEST(BusChannel, ClosingAnswersCallsThatWereNeverServed) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    std::promise<void> queued;
    std::atomic<bool> once{false};
    auto channel = BusChannel::open({kBusName,
                                     [&] {
                                         if (!once.exchange(true)) {
                                             queued.set_value();
                                         }
                                     },
                                     daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    auto call = std::async(std::launch::async, [&] {
        Client c(daemon.address());
        return c.call("ListResources", "");
    });
    queued.get_future().wait();
    channel->reset(); // the window closes before serving
    EXPECT_EQ(call.get().second, "io.morv.FileExplorer.Error.Failed");
}

TEST(BusChannel, AWindowThatIsNotServingQueuesABoundedNumberOfCalls) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    std::atomic<int> wakes{0};
    auto channel = BusChannel::open({kBusName, [&] { ++wakes; }, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    constexpr int kCalls = 300;
    struct Replies {
        std::map<std::string, int> by_error;
        int count = 0;
    } replies;
    auto on_reply = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
        auto* r = static_cast<Replies*>(userdata);
        const sd_bus_error* e = sd_bus_message_get_error(m);
        ++r->by_error[e != nullptr && e->name != nullptr ? e->name : "none"];
        ++r->count;
        return 0;
    };
    Client c(daemon.address());
    auto call = [&] {
        sd_bus_call_method_async(c.bus, nullptr, kBusName, kBusPath, kBusInterface, "ListResources",
                                 on_reply, &replies, "");
    };
    auto read_replies = [&] {
        while (sd_bus_process(c.bus, nullptr) > 0) {
        }
        sd_bus_wait(c.bus, 1000);
    };
    // The first call waits for the window; once it is queued, the caller is known.
    call();
    sd_bus_flush(c.bus);
    ASSERT_TRUE(wait_until([&] { return wakes.load() >= 1; }));
    for (int i = 1; i < kCalls; ++i) {
        call();
    }
    // The calls beyond the bound are refused at once; the others wait for the window.
    ASSERT_TRUE(wait_until([&] { return replies.count >= kCalls - 256; }, read_replies));
    EXPECT_EQ(replies.count, kCalls - 256);
    EXPECT_EQ((*channel)->holding().waiting, 256u);
    channel->reset(); // closing answers the queued ones
    ASSERT_TRUE(wait_until([&] { return replies.count == kCalls; }, read_replies));
    EXPECT_EQ(replies.by_error["org.freedesktop.DBus.Error.LimitsExceeded"], kCalls - 256);
    EXPECT_EQ(replies.by_error["io.morv.FileExplorer.Error.Failed"], 256);
}

// However many calls wait, a turn of serving stops taking them once its budget has passed,
// and the window is woken for the rest, which the next turns answer.
TEST(BusChannel, ATurnOfServingEndsWhenItsBudgetRunsOut) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    TestRoot root;
    std::atomic<int> wakes{0};
    auto channel = BusChannel::open({kBusName, [&] { ++wakes; }, daemon.address(), root.clock});
    ASSERT_TRUE(channel) << channel.error();
    Pipelined client(daemon.address());
    introduce(client, **channel, root);
    wakes = 0;
    for (int i = 0; i < 12; ++i) {
        client.invoke("test.tick", std::to_string(i));
    }
    ASSERT_TRUE(wait_until([&] { return wakes.load() >= 12; })); // every call waits
    wakes = 0;

    // Each call takes 10 ms of the clock: a budget of 30 ms answers three calls a turn.
    std::vector<size_t> turns;
    std::vector<int> woken;
    for (size_t served = 0;
         (served = (*channel)->serve(root, {}, std::chrono::milliseconds(30)));) {
        turns.push_back(served);
        woken.push_back(wakes.exchange(0));
    }
    EXPECT_EQ(turns, (std::vector<size_t>{3, 3, 3, 3}));
    EXPECT_EQ(woken, (std::vector<int>{1, 1, 1, 0})); // woken while calls were left
    ASSERT_TRUE(wait_until([&] { return client.answered == 12; },
                           [&] {
                               client.read_answers();
                               sd_bus_wait(client.bus, 1000);
                           }));
    EXPECT_EQ(client.outcomes(), std::vector<std::string>(12, "handled"));
    EXPECT_EQ(root.payloads.size(), 12u);
}

// Callers take turns: one call of each caller, then the next round, whoever sent first.
TEST(BusChannel, CallersAreServedInTurn) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    std::atomic<int> wakes{0};
    auto channel = BusChannel::open({kBusName, [&] { ++wakes; }, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    TestRoot root;
    Pipelined first(daemon.address());
    Pipelined second(daemon.address());
    for (const char* payload : {"a1", "a2", "a3", "a4", "a5", "a6"}) {
        first.invoke("test.echo", payload);
    }
    ASSERT_TRUE(wait_until([&] { return wakes.load() >= 6; }));
    for (const char* payload : {"b1", "b2", "b3"}) {
        second.invoke("test.echo", payload);
    }
    ASSERT_TRUE(wait_until([&] { return wakes.load() >= 9; }));
    EXPECT_EQ((*channel)->serve(root, {}, std::chrono::hours(1)), 9u);
    EXPECT_EQ(root.payloads,
              (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "b3", "a4", "a5", "a6"}));
}

// A caller that fills the queue of waiting calls gives up its newest one to another caller's
// call, which is then answered in its turn instead of being refused.
TEST(BusChannel, ACallerThatFillsTheQueueDoesNotShutOthersOut) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    std::atomic<int> wakes{0};
    auto channel = BusChannel::open({kBusName, [&] { ++wakes; }, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    TestRoot root;
    Pipelined flood(daemon.address());
    introduce(flood, **channel, root);
    wakes = 0;
    for (int i = 0; i < 300; ++i) {
        flood.invoke("test.echo", "flood");
    }
    // 256 wait, the rest is refused at once.
    ASSERT_TRUE(wait_until([&] { return flood.answered == 300 - 256; },
                           [&] {
                               flood.read_answers();
                               sd_bus_wait(flood.bus, 1000);
                           }));
    Pipelined other(daemon.address());
    other.invoke("test.echo", "other");
    // One call a turn: the other caller's call is the second answered.
    ASSERT_TRUE(wait_until([&] { return wakes.load() >= 257; }));
    EXPECT_EQ((*channel)->serve(root), 1u);
    EXPECT_EQ((*channel)->serve(root), 1u);
    EXPECT_EQ(root.payloads, (std::vector<std::string>{"flood", "other"}));
    ASSERT_TRUE(wait_until([&] { return other.answered == 1; },
                           [&] {
                               other.read_answers();
                               sd_bus_wait(other.bus, 1000);
                           }));
    EXPECT_EQ(other.outcomes(), std::vector<std::string>{"handled"});
    flood.read_answers();
    const auto outcomes = flood.outcomes();
    EXPECT_EQ(
        std::count(outcomes.begin(), outcomes.end(), "org.freedesktop.DBus.Error.LimitsExceeded"),
        300 - 256 + 1);
}

// The calls a caller left behind when it left the bus are dropped: their work is not done.
TEST(BusChannel, CallsOfACallerThatLeftAreNotServed) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    std::atomic<int> wakes{0};
    auto channel = BusChannel::open({kBusName, [&] { ++wakes; }, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    TestRoot root;
    auto leaving = std::make_unique<Pipelined>(daemon.address());
    // Known to the window first: one call answered.
    leaving->invoke("test.echo", "hello");
    ASSERT_TRUE(wait_until([&] { return leaving->answered == 1; },
                           [&] {
                               (*channel)->serve(root);
                               leaving->read_answers();
                               sd_bus_wait(leaving->bus, 1000);
                           }));
    // Another caller sees it leave the bus, then makes its own call.
    struct Watch {
        std::string name;
        bool left = false;
    } watch{leaving->unique_name()};
    Pipelined staying(daemon.address());
    ASSERT_GE(sd_bus_match_signal(
                  staying.bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus", "NameOwnerChanged",
                  [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
                      auto* watch = static_cast<Watch*>(userdata);
                      const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
                      if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) >= 0 &&
                          watch->name == name && *new_owner == '\0') {
                          watch->left = true;
                      }
                      return 0;
                  },
                  &watch),
              0);
    const int before = wakes.load();
    for (int i = 0; i < 5; ++i) {
        leaving->invoke("test.echo", "left behind");
    }
    ASSERT_TRUE(wait_until([&] { return wakes.load() >= before + 5; })); // they wait
    leaving.reset();
    ASSERT_TRUE(wait_until([&] { return watch.left; },
                           [&] {
                               staying.read_answers();
                               sd_bus_wait(staying.bus, 1000);
                           }));
    staying.invoke("test.echo", "still here");
    // Queued behind the word that the other caller left, so that word has been read.
    ASSERT_TRUE(wait_until([&] { return wakes.load() >= before + 6; }));
    ASSERT_TRUE(wait_until([&] { return staying.answered == 1; },
                           [&] {
                               (*channel)->serve(root);
                               staying.read_answers();
                               sd_bus_wait(staying.bus, 1000);
                           }));
    EXPECT_EQ(staying.outcomes(), std::vector<std::string>{"handled"});
    EXPECT_EQ(root.payloads, (std::vector<std::string>{"hello", "still here"}));
}

// Only processes of the window's user (or root) are answered; the bus daemon is asked who a
// caller is without holding other callers up, and its answer refuses another user's calls.
TEST(BusChannel, CallsOfAnotherUserAreRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to call as another user";
    }
    if (std::system("command -v setpriv >/dev/null && command -v dbus-send >/dev/null") != 0) {
        GTEST_SKIP() << "setpriv or dbus-send is not available";
    }
    // A bus that lets every user connect, as a system's bus would.
    char folder[] = "/tmp/fe-bus-users.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string config = std::string(folder) + "/bus.conf";
    struct Cleanup {
        std::string folder, config;
        ~Cleanup() {
            std::remove(config.c_str());
            ::rmdir(folder.c_str());
        }
    } cleanup{folder, config};
    {
        FILE* out = std::fopen(config.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)",
            out);
        std::fclose(out);
    }
    PrivateBus daemon(config);
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    auto channel = BusChannel::open({kBusName, [] {}, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    TestRoot root;
    auto call_as = [&](const char* user) {
        return std::async(std::launch::async, [&daemon, user] {
            const std::string command =
                std::string("setpriv --reuid=") + user +
                " --regid=nogroup --clear-groups dbus-send --bus='" + daemon.address() +
                "' --print-reply=literal --dest=io.morv.FileExplorer /io/morv/FileExplorer "
                "io.morv.FileExplorer.Actions.Invoke byte:1 string:test.echo string:" +
                user + " 2>&1";
            std::string out;
            if (FILE* p = ::popen(command.c_str(), "r"); p != nullptr) {
                char buffer[512];
                while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
                    out += buffer;
                }
                ::pclose(p);
            }
            return out;
        });
    };
    auto intruder = call_as("nobody");
    auto owner = call_as("root");
    while (intruder.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready ||
           owner.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        (*channel)->serve(root);
    }
    const std::string refused = intruder.get();
    EXPECT_NE(refused.find("only processes of the same user may use this window"),
              std::string::npos)
        << refused;
    const std::string answered = owner.get();
    EXPECT_NE(answered.find("handled"), std::string::npos) << answered;
    EXPECT_EQ(root.payloads, std::vector<std::string>{"root"});
}

// Connections that each pipeline hundreds of calls and leave at once, eight at a time, do not
// shut out a newcomer's single call nor an established caller's calls: what a caller not yet
// known holds is small, so the flood is refused instead of them. What the departed connections
// left is dropped, and once they are gone the channel holds nothing for them.
TEST(BusChannel, ChurningConnectionsDoNotShutOutNewcomersOrKnownCallers) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    auto channel = BusChannel::open({kBusName, [] {}, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    TestRoot root;
    Pipelined established(daemon.address());
    introduce(established, **channel, root);

    constexpr int kChurners = 8, kConnections = 25, kCallsEach = 300;
    std::atomic<int> churning{kChurners};
    std::vector<std::thread> threads;
    for (int t = 0; t < kChurners; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < kConnections; ++n) {
                Client churner(daemon.address());
                for (int i = 0; i < kCallsEach && churner.bus != nullptr; ++i) {
                    sd_bus_message* m = nullptr;
                    if (sd_bus_message_new_method_call(churner.bus, &m, kBusName, kBusPath,
                                                       kBusInterface, "Invoke") >= 0 &&
                        sd_bus_message_append(m, "yss", uint8_t{1}, "test.echo", "churn") >= 0) {
                        uint64_t cookie = 0; // kept: the call asks for an answer
                        sd_bus_send(churner.bus, m, &cookie);
                    }
                    sd_bus_message_unref(m);
                }
            } // each leaves as soon as its calls are written
            --churning;
        });
    }
    // While they churn, newcomers connect for one call each, and the established caller calls.
    std::vector<std::string> newcomers, known;
    std::atomic<int> calling{2};
    std::thread newcomer_calls([&] {
        for (int i = 0; churning.load() > 0 || i < 5; ++i) {
            Client newcomer(daemon.address());
            auto [texts, error] = newcomer.call("Invoke", "yss", uint8_t{1}, "test.echo",
                                                ("newcomer " + std::to_string(i)).c_str());
            newcomers.push_back(texts.empty() ? error : texts.front());
        }
        --calling;
    });
    std::thread known_calls([&] {
        for (int i = 0; churning.load() > 0 || i < 5; ++i) {
            established.invoke("test.echo", "known " + std::to_string(i));
            established.await_answers(established.sent.size());
            known.push_back(established.sent.back().outcome);
        }
        --calling;
    });
    while (calling.load() > 0) {
        (*channel)->serve(root, {}, std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    newcomer_calls.join();
    known_calls.join();
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::count(newcomers.begin(), newcomers.end(), "handled"), long(newcomers.size()))
        << ::testing::PrintToString(newcomers);
    EXPECT_EQ(std::count(known.begin(), known.end(), "handled"), long(known.size()))
        << ::testing::PrintToString(known);

    // Every churner left: nothing is held or asked for them, and only the established caller
    // is known.
    ASSERT_TRUE(wait_until(
        [&] {
            const auto now = (*channel)->holding();
            return now.asking == 0 && now.held == 0 && now.refusals == 0 && now.waiting == 0 &&
                   now.known == 1;
        },
        [&] {
            (*channel)->serve(root);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }))
        << "asking " << (*channel)->holding().asking << ", held " << (*channel)->holding().held
        << ", refusals " << (*channel)->holding().refusals << ", waiting "
        << (*channel)->holding().waiting << ", known " << (*channel)->holding().known;
}

// A bus daemon that does not read what the window writes (one busy with a flood) does not make
// the window pile up answers: it answers no further call while the connection holds more than
// a few to write, and is woken to go on once the daemon has read them.
TEST(BusChannel, AnswersWaitWhileTheDaemonReadsNone) {
    PrivateBus daemon;
    if (daemon.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    std::atomic<int> wakes{0};
    auto channel = BusChannel::open({kBusName, [&] { ++wakes; }, daemon.address()});
    ASSERT_TRUE(channel) << channel.error();
    TestRoot root;
    root.title.assign(256 * 1024, 'q'); // each listing answers a quarter of a megabyte
    Pipelined client(daemon.address());
    introduce(client, **channel, root);
    wakes = 0;
    constexpr size_t kCalls = 32;
    for (size_t i = 0; i < kCalls; ++i) {
        sd_bus_call_method_async(
            client.bus, nullptr, kBusName, kBusPath, kBusInterface, "ListResources",
            [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
                auto* c = static_cast<Pipelined*>(userdata);
                c->sent.push_back({c, sd_bus_message_is_method_error(m, nullptr) ? "error" : "ok"});
                ++c->answered;
                return 0;
            },
            &client, "");
    }
    sd_bus_flush(client.bus);
    ASSERT_TRUE(wait_until([&] { return (*channel)->holding().waiting == kCalls; }));

    daemon.pause();
    size_t served = 0;
    for (int turn = 0; turn < 20; ++turn) {
        served += (*channel)->serve(root, {}, std::chrono::hours(1));
    }
    const size_t left = (*channel)->holding().waiting;
    daemon.resume();
    EXPECT_LT(served, kCalls);
    EXPECT_EQ(left, kCalls - served);
    // The daemon reads again: the window is woken, and every call is answered in the end.
    EXPECT_TRUE(wait_until([&] { return wakes.load() > 0; }));
    ASSERT_TRUE(wait_until([&] { return client.answered == kCalls; },
                           [&] {
                               (*channel)->serve(root, {}, std::chrono::hours(1));
                               client.read_answers();
                               sd_bus_wait(client.bus, 1000);
                           }));
    EXPECT_EQ(client.outcomes(), std::vector<std::string>(kCalls, "ok"));
}

// The queue by caller on its own: turns, the place given up when full, a caller dropped.
TEST(BusChannel, WaitingCallsTakeTurnsByCaller) {
    TurnQueue<std::string> queue(4);
    const auto refused = [](const auto& pushed) {
        return pushed ? std::string() : pushed.error();
    };
    EXPECT_TRUE(queue.push("a", "a1").has_value());
    EXPECT_TRUE(queue.push("a", "a2").has_value());
    EXPECT_TRUE(queue.push("a", "a3").has_value());
    EXPECT_TRUE(queue.push("b", "b1").has_value());
    // Full: "a" has the most waiting, so it may not add one; "c" takes the place of a3.
    EXPECT_EQ(refused(queue.push("a", "a4")), "a4");
    auto pushed = queue.push("c", "c1");
    ASSERT_TRUE(pushed.has_value());
    EXPECT_EQ(pushed->value_or(""), "a3");
    // "a" has two waiting, "b" one: a second of b's would only even them out.
    EXPECT_EQ(refused(queue.push("b", "b2")), "b2");
    std::vector<std::string> order;
    while (auto next = queue.take()) {
        order.push_back(*next);
        if (*next == "a1") {
            EXPECT_TRUE(queue.push("d", "d1").has_value()); // a newcomer joins at the back
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "c1", "a2", "d1"}));
    EXPECT_TRUE(queue.empty());

    queue.push("a", "a1");
    queue.push("b", "b1");
    queue.push("a", "a2");
    EXPECT_EQ(queue.drop("a"), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.take().value_or(""), "b1");
}

} // namespace
} // namespace file_explorer::actions
