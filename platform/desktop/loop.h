// One thread, one poll: the window system's connection and the timer's
// deadline. Nothing wakes between ticks. Signals end the program on their
// own (ending.h), wherever it is waiting.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tobik::platform {

class EventLoop {
  public:
    struct Wake {
        bool input = false;    // the connection has data to read
        bool writable = false; // the connection takes more (asked for with `writing`)
        bool hangup = false;   // the connection is gone
        bool tickDue = false;  // the timer's deadline has passed
    };

    // The next tick is due `intervalMs` from now; a negative interval means
    // no tick.
    void scheduleTick(int intervalMs);
    // The next tick as the program's timer has it: its interval from now, or
    // none while the timer is off.
    void scheduleTick(const Platform& platform) {
        scheduleTick(platform.timerEnabled() ? platform.timerIntervalMs() : -1);
    }

    // Returns at once when the tick is already due; otherwise sleeps until
    // `fd` is readable or hangs up (or, with `writing`, writable) or the
    // deadline passes.
    Wake wait(int fd, bool writing);

    // CLOCK_MONOTONIC in milliseconds: deadlines do not move with the date.
    static std::int64_t nowMs();

  private:
    std::int64_t m_deadline = -1;
};

// What the loop asks of a window system's connection.
class LoopClient {
  public:
    virtual ~LoopClient() = default;
    virtual int fd() const = 0;
    // Handles everything the library already holds, so that nothing waits
    // in its queue while the loop sleeps: the last step before the wait.
    virtual void drain() = 0;
    // Sends what is queued; false while some is left (the socket is full).
    virtual bool flush() = 0;
    // After the wait: reads the socket when `readable`.
    virtual void read(bool readable) = 0;
    // The time for a tick has come: Platform::tick() and the backend's own
    // per-tick work.
    virtual void tick() = 0;
    [[noreturn]] virtual void lost() = 0;
};

// drain, flush, wait (for writing too while a flush is pending), read,
// tick, reschedule; for ever.
[[noreturn]] void runLoop(EventLoop& loop, LoopClient& client, const Platform& platform);

} // namespace tobik::platform
