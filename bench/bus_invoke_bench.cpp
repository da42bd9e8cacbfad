// The client side of `bench bus-invoke` and `bench bus-resource-100k`: on one connection to the
// session bus, N sequential calls to the running window against N sequential
// org.freedesktop.DBus.Peer.Ping calls to the same window, which the bus library answers
// without the window. Prints the best of three rounds for each as "<call-seconds>
// <ping-seconds>".
//   bus_invoke_bench N                  the calls invoke "files.refresh";
//   bus_invoke_bench N resource PATH    the calls ask for the resource of the listed entry at
//                                       PATH by its address.
#include "actions/addresses.hpp"
#include "actions/bus_channel.hpp"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using file_explorer::actions::kBusInterface;
using file_explorer::actions::kBusName;
using file_explorer::actions::kBusPath;

bool invoke_refresh(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* outcome = nullptr;
    const char* text = nullptr;
    bool ok = sd_bus_call_method(bus, kBusName, kBusPath, kBusInterface, "Invoke", &error, &reply,
                                 "yss", 1, "files.refresh", "\"\"") >= 0 &&
              sd_bus_message_read(reply, "ss", &outcome, &text) >= 0 &&
              std::strcmp(outcome, "handled") == 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return ok;
}

bool resource(sd_bus* bus, const std::string& address) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* text = nullptr;
    bool ok = sd_bus_call_method(bus, kBusName, kBusPath, kBusInterface, "Resource", &error, &reply,
                                 "s", address.c_str()) >= 0 &&
              sd_bus_message_read(reply, "s", &text) >= 0 &&
              std::strstr(text, address.c_str()) != nullptr;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return ok;
}

bool ping(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    bool ok = sd_bus_call_method(bus, kBusName, kBusPath, "org.freedesktop.DBus.Peer", "Ping",
                                 &error, &reply, "") >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return ok;
}

template <class F> double seconds_for(int count, F call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (!call()) {
            return -1;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const bool by_address = argc > 3 && std::strcmp(argv[2], "resource") == 0;
    const std::string address =
        by_address ? file_explorer::actions::entry_address(argv[3]) : std::string();
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    double best_invoke = 1e9, best_ping = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double invoke = seconds_for(
            count, [&] { return by_address ? resource(bus, address) : invoke_refresh(bus); });
        const double pings = seconds_for(count, [&] { return ping(bus); });
        if (invoke < 0 || pings < 0) {
            std::fprintf(stderr, "a call failed\n");
            sd_bus_flush_close_unref(bus);
            return 1;
        }
        best_invoke = std::min(best_invoke, invoke);
        best_ping = std::min(best_ping, pings);
    }
    std::printf("%.4f %.4f\n", best_invoke, best_ping);
    sd_bus_flush_close_unref(bus);
    return 0;
}
