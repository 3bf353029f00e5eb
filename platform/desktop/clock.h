// The local date and a seed value from the system clock.
#pragma once

#include <cstdint>

#include "platform/backend.h"

namespace tobik::platform {

LocalDate localToday();
std::uint64_t clockNanoseconds();

} // namespace tobik::platform
