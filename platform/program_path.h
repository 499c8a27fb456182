#pragma once
#include <string>

namespace rec {

// The directory that holds the running program, ending in the path separator; UTF-8.
// Throws PlatformError when the system cannot say.
std::string programBaseDirectory();

}  // namespace rec
