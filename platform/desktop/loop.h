// One thread, one poll: the window system's connection, the timer's deadline
// and SIGTERM/SIGINT (through a signalfd). Nothing wakes between ticks.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tobik::platform {

class EventLoop {
  public:
    struct Wake {
        bool input = false;   // the connection has data to read
        bool hangup = false;  // the connection is gone
        bool signal = false;  // SIGTERM or SIGINT arrived
        bool tickDue = false; // the timer's deadline has passed
    };

    // Blocks SIGTERM and SIGINT so that they arrive only through the loop;
    // throws std::system_error when the signalfd cannot be made.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The next tick is due `intervalMs` from now; a negative interval means
    // no tick.
    void scheduleTick(int intervalMs);
    // The next tick as the program's timer has it: its interval from now, or
    // none while the timer is off.
    void scheduleTick(const Platform& platform) {
        scheduleTick(platform.timerEnabled() ? platform.timerIntervalMs() : -1);
    }

    // Returns at once when the tick is already due; otherwise sleeps until
    // `fd` is readable or hangs up, a signal arrives or the deadline passes.
    Wake wait(int fd);

  private:
    static std::int64_t nowMs();

    int m_signalFd = -1;
    std::int64_t m_deadline = -1;
};

} // namespace tobik::platform
