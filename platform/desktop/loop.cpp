/*
 * Sleeps in a single poll until there is input, a signal or a due tick, and reports which in a
 * Wake. The deadline is an absolute monotonic time, so waking early for input does not postpone
 * the tick. wait leaves a passed deadline in place: the caller must call scheduleTick after
 * handling a tick, or wait keeps returning at once.
 */
#include "platform/desktop/loop.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <limits>
#include <system_error>

namespace tobik::platform {

EventLoop::EventLoop() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // A signalfd receives only blocked signals; unblocked, these two would take their default
    // action and kill the process.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    }
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_signalFd < 0) {
        throw std::system_error(errno, std::generic_category(), "signalfd");
    }
}

EventLoop::~EventLoop() {
    if (m_signalFd >= 0) {
        close(m_signalFd);
    }
}

std::int64_t EventLoop::nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Monotonic time, so setting the system clock neither delays nor hastens a tick.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void EventLoop::scheduleTick(int intervalMs) {
    m_deadline = intervalMs < 0 ? -1 : nowMs() + intervalMs;
}

EventLoop::Wake EventLoop::wait(int fd) {
    Wake wake;
    int timeout = -1;
    if (m_deadline >= 0) {
        const std::int64_t left = m_deadline - nowMs();
        if (left <= 0) {
            wake.tickDue = true;
            return wake;
        }
        // poll takes an int; a longer wait is cut to its maximum and the caller simply waits
        // again.
        timeout = static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max()));
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_signalFd, POLLIN, 0}};
    const int n = poll(fds, 2, timeout);
    if (n < 0) {
        return wake; // EINTR: the caller simply waits again
    }
    wake.input = (fds[0].revents & POLLIN) != 0;
    wake.hangup = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    wake.signal = (fds[1].revents & POLLIN) != 0;
    wake.tickDue = m_deadline >= 0 && nowMs() >= m_deadline;
    return wake;
}

} // namespace tobik::platform
