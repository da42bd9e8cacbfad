// The client side of `bench bus-flood`: three connections to the session bus flood the running
// window with pipelined calls at once. Two send CALLS calls each and wait for every answer; the
// third sends CALLS / 2 and leaves the bus without waiting for any. Each sequence is mostly
// Invoke "files.refresh", with ListResources, Resource of the folder FOLDER and the hidden-files
// toggle (an even number of times) mixed in. Prints one line per waiting client to stdout:
//   "<answered> <handled> <limits-exceeded> <other-errors> <seconds>"
// where seconds runs from the first call sent to the last answer read.
//   bus_flood_bench FOLDER CALLS
#include "actions/addresses.hpp"
#include "actions/bus_channel.hpp"

#include <systemd/sd-bus.h>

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

struct Tally {
    int answered = 0;
    int handled = 0;
    int limits = 0;
    int other = 0;
    double seconds = 0;
};

int on_reply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* tally = static_cast<Tally*>(userdata);
    ++tally->answered;
    if (const sd_bus_error* e = sd_bus_message_get_error(m); e != nullptr) {
        if (e->name != nullptr && std::strcmp(e->name, SD_BUS_ERROR_LIMITS_EXCEEDED) == 0) {
            ++tally->limits;
        } else {
            ++tally->other;
        }
        return 0;
    }
    // Invoke answers an outcome and a text; the listings answer one text.
    const char* first = nullptr;
    if (sd_bus_message_read_basic(m, 's', &first) > 0 && first != nullptr &&
        (std::strcmp(first, "handled") == 0 || first[0] == '[' || first[0] == '{')) {
        ++tally->handled;
    } else {
        ++tally->other;
    }
    return 0;
}

// Queues call number `i` of a client's sequence.
int send_call(sd_bus* bus, int i, const std::string& folder, Tally* tally) {
    if (i % 100 == 50) {
        return sd_bus_call_method_async(bus, nullptr, kBusName, kBusPath, kBusInterface, "Invoke",
                                        on_reply, tally, "yss", 2, "files.folder-command",
                                        "\"hidden\"");
    }
    if (i % 10 == 9) {
        return sd_bus_call_method_async(bus, nullptr, kBusName, kBusPath, kBusInterface,
                                        "ListResources", on_reply, tally, "");
    }
    if (i % 10 == 4) {
        return sd_bus_call_method_async(bus, nullptr, kBusName, kBusPath, kBusInterface, "Resource",
                                        on_reply, tally, "s", folder.c_str());
    }
    return sd_bus_call_method_async(bus, nullptr, kBusName, kBusPath, kBusInterface, "Invoke",
                                    on_reply, tally, "yss", 1, "files.refresh", "\"\"");
}

// Sends `calls` calls at once; waits for every answer (up to five minutes) when `wait`, else
// leaves the bus as soon as they are written.
bool flood(int calls, const std::string& folder, bool wait, Tally& tally) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < calls && ok; ++i) {
        ok = send_call(bus, i, folder, &tally) >= 0;
    }
    if (ok && wait) {
        const auto deadline = start + std::chrono::minutes(5);
        while (tally.answered < calls && std::chrono::steady_clock::now() < deadline) {
            int r = 0;
            while ((r = sd_bus_process(bus, nullptr)) > 0) {
            }
            if (r < 0 || sd_bus_wait(bus, 100000) < 0) {
                ok = false;
                break;
            }
        }
        ok = ok && tally.answered == calls;
    } else if (ok) {
        ok = sd_bus_flush(bus) >= 0;
    }
    tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sd_bus_close(bus);
    sd_bus_unref(bus);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bus_flood_bench FOLDER CALLS\n");
        return 2;
    }
    const std::string folder = file_explorer::actions::folder_address(argv[1]);
    const int calls = std::atoi(argv[2]);
    Tally tallies[3];
    bool ok[3] = {};
    std::vector<std::thread> clients;
    for (int c = 0; c < 3; ++c) {
        const bool leaves = c == 2;
        clients.emplace_back([&, c, leaves] {
            ok[c] = flood(leaves ? calls / 2 : calls, folder, !leaves, tallies[c]);
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    for (int c = 0; c < 2; ++c) {
        const Tally& t = tallies[c];
        std::printf("%d %d %d %d %.4f\n", t.answered, t.handled, t.limits, t.other, t.seconds);
    }
    if (!ok[0] || !ok[1] || !ok[2]) {
        std::fprintf(stderr, "a client could not send its calls or missed answers\n");
        return 1;
    }
    return 0;
}
