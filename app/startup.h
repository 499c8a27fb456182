#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "base/console.h"

namespace rec {

// The whole program after main() picked its platform: load-time settings, the desktop
// start-up, record.ini, the browser, then serving until the process ends. Returns the
// exit status; start-up failures write one line to `err` and return 1.
int runRecorder(Platform& platform, Console& console, std::ostream& err);

// The port a port text denotes: decimal digits with any leading zeros and an optional
// plus sign ("005016", "+5017"), a number from 1 to 65535. Nothing for any other text.
[[nodiscard]] std::optional<std::uint16_t> portNumber(std::string_view text);

// "http://127.0.0.1:PORT?_=YYYY-MM-DD HH:MM:SS[.ffffff]" for the given local time.
std::string browserAddress(const std::string& port, long long unixMicroseconds);

// "the recorder page: http://127.0.0.1:PORT/", the console's line at start.
std::string pageAddressLine(const std::string& port);

}  // namespace rec
