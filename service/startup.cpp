// Placeholder until this part is built.
#include "service/startup.h"

#include <stdexcept>

namespace rec {

int runRecorder(Platform&, Console&, std::ostream&) { return 1; }
std::string browserAddress(const std::string&, long long) { return {}; }

}  // namespace rec
