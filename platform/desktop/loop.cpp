#include "platform/desktop/loop.h"

#include <poll.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace tobik::platform {

std::int64_t EventLoop::nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Monotonic time, so setting the system clock neither delays nor hastens a tick.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void EventLoop::scheduleTick(int intervalMs) {
    m_deadline = intervalMs < 0 ? -1 : nowMs() + intervalMs;
}

EventLoop::Wake EventLoop::wait(int fd, bool writing) {
    Wake wake;
    int timeout = -1;
    if (m_deadline >= 0) {
        const std::int64_t left = m_deadline - nowMs();
        if (left <= 0) {
            wake.tickDue = true;
            return wake;
        }
        timeout = static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max()));
    }
    pollfd pfd{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    if (poll(&pfd, 1, timeout) < 0) {
        return wake; // EINTR: the caller simply waits again
    }
    wake.input = (pfd.revents & POLLIN) != 0;
    wake.writable = (pfd.revents & POLLOUT) != 0;
    wake.hangup = (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    wake.tickDue = m_deadline >= 0 && nowMs() >= m_deadline;
    return wake;
}

void runLoop(EventLoop& loop, LoopClient& client, const Platform& platform) {
    loop.scheduleTick(platform);
    const int fd = client.fd();
    for (;;) {
        client.drain();
        const bool pending = !client.flush();
        const EventLoop::Wake wake = loop.wait(fd, pending);
        client.read(wake.input || wake.hangup);
        if (wake.hangup && !wake.input) {
            client.lost();
        }
        if (wake.tickDue) {
            client.tick();
            // The tick may have set a new interval; it counts from now.
            loop.scheduleTick(platform);
        }
    }
}

} // namespace tobik::platform
