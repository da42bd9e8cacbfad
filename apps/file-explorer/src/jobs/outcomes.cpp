/*
 * Maps each remote-file error code to a fixed English sentence, used as the failure text of a
 * finished remote operation. The sentences are string literals, so the returned view stays valid.
 */
#include "jobs/outcomes.hpp"

namespace file_explorer::jobs {

std::string_view DavError::message() const {
    switch (code) {
    case Code::Unavailable:
        return "This remote file account is unavailable";
    case Code::SignIn:
        return "Sign in again in Settings before opening remote files";
    case Code::Offline:
        return "The remote file service is unavailable while offline";
    case Code::NeedsAttention:
        return "This remote account needs attention in Settings";
    case Code::Redirected:
        return "The server redirected to another origin; credentials were not sent";
    case Code::InvalidResponse:
        return "The remote server returned an invalid file response";
    case Code::TooLarge:
        return "The remote response is larger than Files can safely handle";
    case Code::Changed:
        return "The remote file changed before this operation completed";
    // Failed, and any value outside the listed enumerators, falls through to the generic sentence
    // after the switch.
    case Code::Failed:
        break;
    }
    return "The remote file operation failed";
}

} // namespace file_explorer::jobs
