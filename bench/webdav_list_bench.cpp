// Lists a WebDAV folder with the remote client, for timing against `curl` sending the same
// PROPFIND with the same settings (HTTPS, basic authorization, the server's certificate).
//   webdav_list_bench list <base url> <ca file> <user> <password file> <times>
// Each listing is a new client and a new connection, as each browse in the window is; the
// password is read from a file so it never shows in the process list.
#include "remote/dav_client.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace file_explorer;
using file_explorer::remote::DavClient;
using file_explorer::remote::DavEnvironment;

int main(int argc, char** argv) {
    if (argc != 7 || std::strcmp(argv[1], "list") != 0) {
        std::fprintf(stderr, "usage: webdav_list_bench list URL CA USER PASSWORD_FILE TIMES\n");
        return 2;
    }
    const std::string accounts_json = std::string(R"({"accounts": [{"id": "bench", "kind": )") +
                                      R"("webdav", "settings": {"server_url": ")" + argv[2] +
                                      R"(", "username": ")" + argv[4] + R"("}}]})";
    std::ifstream password_file(argv[5], std::ios::binary);
    const std::string password((std::istreambuf_iterator<char>(password_file)), {});
    DavEnvironment env;
    env.load_accounts = [&accounts_json] {
        return accounts::AccountStore::parse(accounts_json);
    };
    env.credential =
        [&password](
            std::string_view) -> std::expected<std::optional<accounts::Secret>, std::string> {
        return std::optional<accounts::Secret>(std::in_place, password);
    };
    env.http.ca_file = argv[3];
    const long times = std::atol(argv[6]);
    size_t listed = 0;
    for (long i = 0; i < times; ++i) {
        auto client = DavClient::for_account("bench", env);
        if (!client) {
            std::fprintf(stderr, "%s\n", std::string(client.error().message()).c_str());
            return 1;
        }
        auto entries = client->list("");
        if (!entries) {
            std::fprintf(stderr, "%s\n", std::string(entries.error().message()).c_str());
            return 1;
        }
        listed = entries->size();
    }
    std::printf("%zu\n", listed);
    return 0;
}
