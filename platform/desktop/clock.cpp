/*
 * Reads the system clock as a local calendar date and as a nanosecond count.
 */
#include "platform/desktop/clock.h"

#include <chrono>
#include <ctime>

namespace tobik::platform {

LocalDate localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900: 22 December 2026 arrives as 22, 11 and 126.
    return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

std::uint64_t clockNanoseconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace tobik::platform
