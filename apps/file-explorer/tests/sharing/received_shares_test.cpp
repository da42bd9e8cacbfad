// Admitting a received share through the portal file service: the messages' encoding, one
// exchange against a scripted service on one end of a socket pair (service lookup, framing
// limits, refusals, a silent service, a service already gone, a location that is not an
// absolute path), and the whole path through the runtime portal's socket in a private
// runtime folder.
#include "i18n/i18n.hpp"
#include "sharing/received_shares.hpp"
#include "sharing/scripted_peer.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace file_explorer;
using morv_base::Uuid;
using namespace file_explorer::sharing;
using received_shares::AdmitOutcome;
using received_shares::Admitted;
using received_shares::Failure;
using received_shares::ServiceOptions;
using share_test::framed;

namespace {

// A fixed id, so a record that has been encoded and decoded again can be compared whole.
const Uuid kFirst = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Every field except the location is fixed, so the cases differ only in where the share was
// admitted.
AdmissionRecord record(std::optional<AdmissionRecord::Location> location) {
    AdmissionRecord r;
    r.first = kFirst;
    r.state = 1;
    r.number = 7;
    r.progress = std::pair<uint8_t, uint64_t>{5, 1'000};
    r.location = std::move(location);
    return r;
}

// Encodes and frames a response; if encoding fails the test fails and an empty body is framed.
std::string reply(const ReceivedShareResponse& response) {
    auto body = encode_message(response);
    EXPECT_TRUE(body.has_value());
    return framed(body.value_or(""));
}

std::string admitted_at(std::string path, bool single_file) {
    return reply({ReceivedShareResponse::Admitted{
        true, record(AdmissionRecord::Location{std::move(path), single_file})}});
}

// Flattens an outcome into one string so each case needs a single comparison: a failure's text, or
// "admitted" with the path or "(no path)", plus " file" for a single file.
std::string message_text(const AdmitOutcome& outcome) {
    if (const auto* failure = std::get_if<Failure>(&outcome)) {
        return failure->text;
    }
    const auto& admitted = std::get<Admitted>(outcome);
    return "admitted " + (admitted.path ? admitted.path->string() : std::string("(no path)")) +
           (admitted.single_file ? " file" : "");
}

// The service on the other end of a socket pair: reads one framed request, then answers with
// the scripted bytes, closes, or stays silent until the test ends.
class PairService {
public:
    enum class Then { Reply, Close, Hold };

    // The thread reads one request from its end and then replies, or closes at once, or waits for
    // stop_; in every case it shuts its end down, so our side sees the end of the stream.
    PairService(std::string answer, Then then = Then::Reply) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ours_ = fds[0];
        theirs_ = fds[1];
        thread_ = std::thread([this, answer = std::move(answer), then] {
            request_ = share_test::read_request(theirs_);
            if (then == Then::Reply) {
                (void)!::send(theirs_, answer.data(), answer.size(), MSG_NOSIGNAL);
            } else if (then == Then::Hold) {
                // Hold polls stop_ every 5 ms, so the silent case ends once the test calls request
                // or the destructor runs.
                while (!stop_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            ::shutdown(theirs_, SHUT_RDWR);
        });
    }
    // The thread is joined before either descriptor is closed, so it never uses a closed
    // descriptor.
    ~PairService() {
        stop_ = true;
        // A service still waiting for a request that never came sees the end of the stream.
        ::shutdown(ours_, SHUT_RDWR);
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(ours_);
        ::close(theirs_);
    }
    PairService(const PairService&) = delete;
    PairService& operator=(const PairService&) = delete;

    int fd() const { return ours_; }
    // After the exchange: the request body that arrived.
    std::string request() {
        // Stops a holding service and joins its thread, so request_ is read only after the thread
        // has finished writing it.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return request_;
    }

private:
    int ours_ = -1;
    int theirs_ = -1;
    // Atomic because the test thread sets it while the service thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::string request_;
};

// A lookup that knows only the given service names, all answering with `fd`; it notes the
// names it was asked for.
struct Lookup {
    Lookup(std::vector<std::string> names, int service_fd)
        : known(std::move(names)), fd(service_fd) {}
    std::vector<std::string> known;
    int fd = -1;
    std::vector<std::string> asked;
    ServiceOptions options(std::chrono::milliseconds reply = std::chrono::seconds(5)) {
        ServiceOptions o;
        // Every known name gets the same descriptor, and every name asked about is recorded in
        // order, found or not.
        o.lookup = [this](std::string_view name) -> std::optional<int> {
            asked.emplace_back(name);
            for (const auto& k : known) {
                if (k == name) {
                    return fd;
                }
            }
            return std::nullopt;
        };
        // How long the exchange waits for a reply.
        o.reply = reply;
        return o;
    }
};

} // namespace

TEST(ReceivedShareMessages, RoundTripAndRefusals) {
    // Four response kinds, each of which must decode back to an equal value.
    const ReceivedShareResponse responses[] = {
        {ReceivedShareResponse::Admitted{false, record(std::nullopt)}},
        {ReceivedShareResponse::Admitted{true, record(AdmissionRecord::Location{"/a b", true})}},
        {ReceivedShareResponse::Other{record(std::nullopt)}},
        {ReceivedShareResponse::Refused{ReceivedRefusalCode::Internal}},
    };
    for (const auto& response : responses) {
        auto back = decode_message_exact<ReceivedShareResponse>(*encode_message(response));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, response);
    }
    const ReceivedShareRequest admit{ReceivedShareRequest::Admit{"morv://share/x"}};
    // The admit request's exact bytes are pinned.
    EXPECT_EQ(*encode_message(admit), std::string("\x00\x0emorv://share/x", 16));

    // Values the service may not send: a state of 2, a progress kind of 6, a refusal code of
    // 8, a variant of 3, and an extra byte after a whole reply.
    std::string state_two =
        *encode_message(ReceivedShareResponse{ReceivedShareResponse::Other{record(std::nullopt)}});
    state_two[1 + 17 + 17] = 2;
    std::string progress_six = state_two;
    progress_six[1 + 17 + 17] = 0;
    progress_six[1 + 17 + 17 + 1 + 2 + 1] = 6; // state, number, tag, kind
    const std::string malformed[] = {state_two, progress_six, std::string("\x02\x08", 2),
                                     std::string("\x03", 1), std::string("\x02\x07\x00", 3)};
    for (const auto& body : malformed) {
        EXPECT_FALSE(decode_message_exact<ReceivedShareResponse>(body).has_value());
    }
}

TEST(ReceivedShares, OneExchangeAndWhatItGives) {
    const std::string big_header("\x00\x02\x00\x01", 4); // 131,073
    struct Case {
        const char* name;
        std::vector<std::string> services;
        std::string answer;
        PairService::Then then;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"admitted with a folder",
         {"morv-fs"},
         admitted_at("/srv/shared", false),
         PairService::Then::Reply,
         "admitted /srv/shared"},
        {"only fs is granted",
         {"fs"},
         admitted_at("/srv/one.txt", true),
         PairService::Then::Reply,
         "admitted /srv/one.txt file"},
        {"admitted without a location",
         {"morv-fs"},
         reply({ReceivedShareResponse::Admitted{true, record(std::nullopt)}}),
         PairService::Then::Reply,
         "admitted (no path)"},
        {"a relative location",
         {"morv-fs"},
         admitted_at("srv/shared", false),
         PairService::Then::Reply,
         i18n::message("files-received-response-invalid")},
        {"a location with a NUL byte",
         {"morv-fs"},
         admitted_at(std::string("/srv\0x", 6), false),
         PairService::Then::Reply,
         i18n::message("files-received-response-invalid")},
        {"a reply of kind 1",
         {"morv-fs"},
         reply({ReceivedShareResponse::Other{record(std::nullopt)}}),
         PairService::Then::Reply,
         i18n::message("files-received-wrong-response")},
        {"refused as an invalid link",
         {"morv-fs"},
         reply({ReceivedShareResponse::Refused{ReceivedRefusalCode::InvalidLink}}),
         PairService::Then::Reply,
         i18n::message_with_args("files-received-refused", {{"code", "InvalidLink"}})},
        {"a reply of 131,073 bytes",
         {"morv-fs"},
         big_header,
         PairService::Then::Reply,
         i18n::message("files-received-response-too-large")},
        {"a reply of 0 bytes",
         {"morv-fs"},
         std::string(4, '\0'),
         PairService::Then::Reply,
         i18n::message("files-received-response-too-large")},
        {"a reply cut short",
         {"morv-fs"},
         admitted_at("/srv", false).substr(0, 10),
         PairService::Then::Reply,
         i18n::message("files-received-response-truncated")},
        {"a byte after the reply",
         {"morv-fs"},
         [] {
             auto body = *encode_message(ReceivedShareResponse{
                 ReceivedShareResponse::Refused{ReceivedRefusalCode::NotFound}});
             // The extra byte sits inside the frame, so the framing is whole but the body runs one
             // byte past a complete reply.
             return framed(body + "x");
         }(),
         PairService::Then::Reply,
         i18n::message("files-received-response-invalid")},
        {"closed without a reply",
         {"morv-fs"},
         "",
         PairService::Then::Close,
         i18n::message("files-received-no-response")},
        {"silent",
         {"morv-fs"},
         "",
         PairService::Then::Hold,
         i18n::message("files-received-no-response")},
        {"no service at all",
         {},
         "",
         PairService::Then::Close,
         i18n::message("files-received-not-available")},
    };
    // Each case gets its own service and lookup; a wait of 300 ms keeps the silent case short.
    for (const auto& c : cases) {
        PairService service(c.answer, c.then);
        Lookup lookup{c.services, service.fd()};
        const AdmitOutcome outcome = received_shares::admit_link(
            "morv://share/secret", lookup.options(std::chrono::milliseconds(300)));
        EXPECT_EQ(message_text(outcome), c.expected) << c.name;
        // With no service at all, both names are asked for in order before giving up.
        if (c.services.empty()) {
            EXPECT_EQ(lookup.asked, (std::vector<std::string>{"morv-fs", "fs"}));
            continue;
        }
        // Asked for "morv-fs" first, for "fs" only when there is no "morv-fs".
        EXPECT_EQ(lookup.asked.front(), "morv-fs") << c.name;
        // Two lookups only when "morv-fs" was missing and "fs" answered.
        EXPECT_EQ(lookup.asked.size(), c.services.front() == "fs" ? 2u : 1u) << c.name;
        // Even the cases that fail got the exact admit request, so each failure comes from the
        // reply.
        EXPECT_EQ(service.request(), *encode_message(ReceivedShareRequest{
                                         ReceivedShareRequest::Admit{"morv://share/secret"}}))
            << c.name;
        // The borrowed descriptor stays open: the exchange used its own duplicate.
        EXPECT_EQ(::fcntl(service.fd(), F_GETFD), FD_CLOEXEC) << c.name;
    }
}

TEST(ReceivedShares, AServiceThatIsGoneGivesAFailureNotASignal) {
    // Without MSG_NOSIGNAL the write to a closed peer would end the process with SIGPIPE.
    struct sigaction old {};
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, &old);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[1]);
    Lookup lookup{{"morv-fs"}, fds[0]};
    const AdmitOutcome outcome = received_shares::admit_link("morv://share/x", lookup.options());
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(fds[0]);
    EXPECT_EQ(message_text(outcome), i18n::message("files-received-unavailable"));
}

TEST(ReceivedShares, ADescriptorThatIsNoLocalStreamIsRefused) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    int datagram[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagram), 0);
    // A pipe and a datagram socket are both refused as not being a local stream.
    for (int fd : {pipe_fds[1], datagram[0]}) {
        Lookup lookup{{"morv-fs"}, fd};
        EXPECT_EQ(message_text(received_shares::admit_link("morv://share/x", lookup.options())),
                  i18n::message("files-received-fd-invalid"));
    }
    // A descriptor number far above any open one cannot be duplicated, which gives a different
    // failure.
    Lookup closed{{"morv-fs"}, 1'000'000};
    EXPECT_EQ(message_text(received_shares::admit_link("morv://share/x", closed.options())),
              i18n::message("files-received-fd-clone-failed"));
    for (int fd : {pipe_fds[0], pipe_fds[1], datagram[0], datagram[1]}) {
        ::close(fd);
    }
}

TEST(ReceivedShares, ARequestThatCannotBeSentIsNotSent) {
    const struct {
        std::string link;
        const char* id;
    } cases[] = {
        {"morv://share/\xff", "files-received-encode-failed"},
        {std::string(131'072, 'a'), "files-received-request-too-large"},
    };
    for (const auto& c : cases) {
        PairService service("", PairService::Then::Close);
        Lookup lookup{{"morv-fs"}, service.fd()};
        EXPECT_EQ(message_text(received_shares::admit_link(c.link, lookup.options())),
                  i18n::message(c.id));
        ::shutdown(service.fd(), SHUT_WR);
        EXPECT_TRUE(service.request().empty()) << c.id;
    }
}

TEST(ReceivedShares, TheRuntimePortalsSocketFallsBackToFs) {
    test_support::TempDir runtime;
    // The runtime folder points at a private temporary folder, so the portal socket is looked up
    // there.
    test_support::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    // A peer listens only on "fs", so admit_link with its default options must fall back from
    // "morv-fs".
    share_test::ScriptedPeer service((runtime / "fs").string(), admitted_at("/srv/in", true));
    const AdmitOutcome outcome = received_shares::admit_link("morv://share/x");
    // The peer is stopped before its request is read.
    service.stop();
    EXPECT_EQ(message_text(outcome), "admitted /srv/in file");
    EXPECT_EQ(service.request(),
              *encode_message(ReceivedShareRequest{ReceivedShareRequest::Admit{"morv://share/x"}}));
}
