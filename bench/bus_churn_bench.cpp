// The client side of `bench bus-churn`: short-lived connections flood the running window while
// well-behaved callers time their answers. Eight threads each open a connection, pipeline 300
// calls that ask for answers (mostly Invoke "files.refresh", with ListResources and Resource of
// the folder FOLDER mixed in), close it at once without reading any answer, and start over, for
// SECONDS seconds. Meanwhile an established caller (one connection, answered once before the
// churn begins) makes one call every 50 ms, a newcomer opens a fresh connection every 200 ms
// for one call, and a third connection asks the bus daemon itself for its id every 50 ms (what
// one round trip through the daemon costs during the churn). Prints to stdout:
//   "churn <connections> <calls>"
//   "established <calls> <refused-or-failed> <slowest-seconds>"
//   "newcomers <calls> <refused-or-failed> <slowest-seconds>"
//   "daemon <calls> <failed> <slowest-seconds>"
// and the error of every refused or failed call of the timed callers to stderr.
//   bus_churn_bench FOLDER SECONDS
#include "actions/addresses.hpp"
#include "actions/bus_channel.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using file_explorer::actions::kBusInterface;
using file_explorer::actions::kBusName;
using file_explorer::actions::kBusPath;
using Clock = std::chrono::steady_clock;

constexpr int kChurners = 8;
constexpr int kCallsPerConnection = 300;

// Sends call number `i` of a connection's sequence; its answer is asked for but never read.
int send_call(sd_bus* bus, int i, const std::string& folder) {
    sd_bus_message* m = nullptr;
    const char* method = i % 10 == 9 ? "ListResources" : i % 10 == 4 ? "Resource" : "Invoke";
    int r = sd_bus_message_new_method_call(bus, &m, kBusName, kBusPath, kBusInterface, method);
    if (r >= 0 && i % 10 == 4) {
        r = sd_bus_message_append(m, "s", folder.c_str());
    } else if (r >= 0 && i % 10 != 9) {
        r = sd_bus_message_append(m, "yss", 1, "files.refresh", "\"\"");
    }
    if (r >= 0) {
        uint64_t cookie = 0; // kept, so the call asks for an answer
        r = sd_bus_send(bus, m, &cookie);
    }
    sd_bus_message_unref(m);
    return r;
}

// One churning thread: connections that pipeline their calls and leave, until `until`.
void churn(const std::string& folder, Clock::time_point until, std::atomic<long>& connections,
           std::atomic<long>& calls) {
    while (Clock::now() < until) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_user(&bus) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        int sent = 0;
        while (sent < kCallsPerConnection && send_call(bus, sent, folder) >= 0) {
            ++sent;
        }
        sd_bus_flush(bus);
        sd_bus_close(bus);
        sd_bus_unref(bus);
        connections.fetch_add(1);
        calls.fetch_add(sent);
    }
}

// What one timed caller saw.
struct Timing {
    int calls = 0;
    int failed = 0;
    double slowest = 0;
    std::vector<std::string> errors;

    void note(double seconds, bool ok, const char* who, const char* why) {
        ++calls;
        slowest = std::max(slowest, seconds);
        if (!ok) {
            ++failed;
            char line[512];
            std::snprintf(line, sizeof line, "%s: %s after %.2f s", who, why, seconds);
            errors.emplace_back(line);
        }
    }
};

// One timed call of Invoke "files.refresh"; a refusal or an error counts as failed.
void timed_call(sd_bus* bus, const char* who, Timing& timing) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const auto start = Clock::now();
    int r = sd_bus_call_method(bus, kBusName, kBusPath, kBusInterface, "Invoke", &error, &reply,
                               "yss", 1, "files.refresh", "\"\"");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const char* outcome = nullptr;
    const char* text = nullptr;
    const bool handled = r >= 0 && sd_bus_message_read(reply, "ss", &outcome, &text) >= 0 &&
                         std::strcmp(outcome, "handled") == 0;
    timing.note(seconds, handled, who,
                error.name != nullptr ? error.name
                : outcome != nullptr  ? outcome
                                      : std::strerror(-r));
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
}

// One round trip to the bus daemon itself.
void daemon_call(sd_bus* bus, Timing& timing) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const auto start = Clock::now();
    const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetId", &error, &reply, "");
    timing.note(std::chrono::duration<double>(Clock::now() - start).count(), r >= 0, "daemon",
                error.name != nullptr ? error.name : std::strerror(-r));
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
}

sd_bus* open_caller() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus, 60 * 1000000ull);
    return bus;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bus_churn_bench FOLDER SECONDS\n");
        return 2;
    }
    const std::string folder = file_explorer::actions::folder_address(argv[1]);
    const double seconds = std::atof(argv[2]);

    sd_bus* established = open_caller();
    sd_bus* asks_daemon = open_caller();
    if (established == nullptr || asks_daemon == nullptr) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    Timing before;
    timed_call(established, "established (before the churn)", before);
    if (before.failed != 0) {
        std::fprintf(stderr, "%s\n", before.errors.front().c_str());
        return 1;
    }

    const auto until =
        Clock::now() + std::chrono::microseconds(static_cast<long>(seconds * 1000000));
    std::atomic<long> connections{0}, calls{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kChurners; ++i) {
        threads.emplace_back([&] { churn(folder, until, connections, calls); });
    }
    Timing steady, newcomers, daemon;
    threads.emplace_back([&] {
        while (Clock::now() < until) {
            timed_call(established, "established", steady);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    threads.emplace_back([&] {
        while (Clock::now() < until) {
            if (sd_bus* bus = open_caller(); bus != nullptr) {
                timed_call(bus, "newcomer", newcomers);
                sd_bus_flush_close_unref(bus);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    threads.emplace_back([&] {
        while (Clock::now() < until) {
            daemon_call(asks_daemon, daemon);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (auto& t : threads) {
        t.join();
    }
    sd_bus_flush_close_unref(established);
    sd_bus_flush_close_unref(asks_daemon);

    std::printf("churn %ld %ld\n", connections.load(), calls.load());
    for (const auto& [name, t] : {std::pair<const char*, const Timing*>{"established", &steady},
                                  {"newcomers", &newcomers},
                                  {"daemon", &daemon}}) {
        std::printf("%s %d %d %.4f\n", name, t->calls, t->failed, t->slowest);
        for (const auto& e : t->errors) {
            std::fprintf(stderr, "%s\n", e.c_str());
        }
    }
    return 0;
}
