// Every test program starts as an English window, whatever language the shell that runs the
// suite has: the expectations are written in the default language, and the window chooses its
// language once per process from the environment. A test that checks German texts runs itself
// again in a process started as a German window on purpose (german_process.hpp).
#include <cstdlib>

namespace {

const bool english_window = [] {
    if (std::getenv("FE_TEST_GERMAN_WINDOW") == nullptr) {
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("LANGUAGE");
    }
    return true;
}();

} // namespace
