#include "platform/x11/x11_connect.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <xcb/randr.h>
#include <xcb/shm.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/desktop/ending.h"
#include "platform/desktop/printable.h"
#include "platform/desktop/startup.h"

namespace tobik::platform {

namespace {

// What the timer's handler says, and where: the line is written before
// its length is stored, and both before the timer runs.
char silentLine[1024];
std::atomic<std::size_t> silentLength = 0;
std::atomic<int> silentFd = STDERR_FILENO;
static_assert(std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

extern "C" void notAnswered(int) {
    const std::size_t n = silentLength.load(std::memory_order_acquire);
    if (write(silentFd.load(), silentLine, n) < 0) {
        // Nothing more can be said.
    }
    _exit(1);
}

// xcb waits for the server's setup in a read it retries after any signal,
// so the bound is a timer whose handler ends the program: it only writes a
// line made beforehand and exits. Off again when the server answered.
class AnswerBound {
  public:
    explicit AnswerBound(const std::string& line) {
        const std::size_t n = std::min(line.size(), sizeof silentLine - 1);
        std::memcpy(silentLine, line.data(), n);
        silentLine[n] = '\n';
        silentLength.store(n + 1, std::memory_order_release);
        // Stderr as it is now, whatever becomes of descriptor 2 meanwhile.
        m_err = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        silentFd = m_err >= 0 ? m_err : STDERR_FILENO;
        struct sigaction action {};
        action.sa_handler = notAnswered;
        sigfillset(&action.sa_mask);
        sigaction(SIGALRM, &action, &m_oldAction);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        sigprocmask(SIG_UNBLOCK, &alarm, &m_oldMask); // a host may have blocked it
        itimerval timer{};
        timer.it_value.tv_sec = serverAnswerMs / 1000;
        timer.it_value.tv_usec = serverAnswerMs % 1000 * 1000;
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~AnswerBound() {
        // A timer that ran out before this is handled on the call's return.
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigprocmask(SIG_SETMASK, &m_oldMask, nullptr);
        sigaction(SIGALRM, &m_oldAction, nullptr);
        silentFd = STDERR_FILENO;
        if (m_err >= 0) {
            close(m_err);
        }
    }
    AnswerBound(const AnswerBound&) = delete;
    AnswerBound& operator=(const AnswerBound&) = delete;

  private:
    int m_err = -1;
    struct sigaction m_oldAction {};
    sigset_t m_oldMask{};
};

// xcb writes a refusing server's reason to stderr as it came, control
// characters and all: while it sets up, stderr is a memory file, and what
// reached it is the reason.
class ReasonCatcher {
  public:
    ReasonCatcher() {
        m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (m_saved < 0) {
            return; // no stderr to keep clean
        }
        m_file = memfd_create("tobik-x11-reason", MFD_CLOEXEC);
        if (m_file < 0 || dup2(m_file, STDERR_FILENO) < 0) {
            restore();
        }
    }
    ~ReasonCatcher() { restore(); }
    ReasonCatcher(const ReasonCatcher&) = delete;
    ReasonCatcher& operator=(const ReasonCatcher&) = delete;

    // Stderr back as it was; what was written meanwhile, at most `limit`
    // bytes of it.
    std::string reason(std::size_t limit) {
        std::string text;
        if (m_file >= 0) {
            text.resize(limit);
            const ssize_t n = pread(m_file, text.data(), limit, 0);
            text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        restore();
        return text;
    }

  private:
    void restore() {
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
        if (m_file >= 0) {
            close(m_file);
        }
        m_saved = m_file = -1;
    }

    int m_saved = -1;
    int m_file = -1;
};

// The reason as one piece of a line: without the padding and the line end
// it comes with, not too long, control characters written out.
std::string shownReason(std::string reason, std::size_t limit) {
    while (!reason.empty() && (reason.back() == '\0' || reason.back() == '\n' ||
                               reason.back() == ' ' || reason.back() == '\r')) {
        reason.pop_back();
    }
    const bool cut = reason.size() > limit;
    reason.resize(std::min(reason.size(), limit));
    return printable(reason) + (cut ? "..." : "");
}

} // namespace

xcb_connection_t* connectToDisplay(const std::string& shown, int& screenNumber) {
    const std::string cannot = "cannot open display " + shown;
    const AnswerBound bound("tobik: " + cannot + ": the X server does not answer");
    xcb_connection_t* c = nullptr;
    std::string reason;
    {
        ReasonCatcher catcher;
        c = xcb_connect(nullptr, &screenNumber);
        reason = catcher.reason(4096);
    }
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        reason = shownReason(reason, 300);
        throw StartFailure(reason.empty() ? cannot : cannot + ": the X server refused: " + reason);
    }
    // The setup alone says little: the first replies show the server at
    // work. The bound ends with them.
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_get_extension_data(c, &xcb_shm_id);
    xcb_get_extension_data(c, &xcb_randr_id);
    return c;
}

} // namespace tobik::platform
