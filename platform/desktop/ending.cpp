#include "platform/desktop/ending.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace tobik::platform {

namespace {

extern "C" void endOnSignal(int) {
    _exit(0);
}

// Also for memory asked for inside a window system's callback, where an
// exception could not unwind through the C library's frames.
void outOfMemory() {
    static constexpr char line[] = "tobik: out of memory\n";
    if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {
        // Nothing more can be said.
    }
    _exit(1);
}

void uncaught() {
    const char* what = "unexpected failure";
    try {
        if (const std::exception_ptr e = std::current_exception()) {
            std::rethrow_exception(e);
        }
    } catch (const std::bad_alloc&) {
        outOfMemory();
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "tobik: %s\n", what);
    std::_Exit(1);
}

} // namespace

void endProgram() {
    std::_Exit(0);
}

void failProgram(const std::string& line) {
    std::fprintf(stderr, "tobik: %s\n", line.c_str());
    std::_Exit(1);
}

void prepareEnding() {
    struct sigaction action {};
    action.sa_handler = endOnSignal;
    sigfillset(&action.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        sigaction(sig, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t endings;
    sigemptyset(&endings);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        sigaddset(&endings, sig);
    }
    // A host may start tobik with them blocked.
    sigprocmask(SIG_UNBLOCK, &endings, nullptr);
    std::set_new_handler(outOfMemory);
    std::set_terminate(uncaught);
}

} // namespace tobik::platform
