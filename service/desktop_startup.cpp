// Placeholder until this part is built.
#include "service/desktop_startup.h"

#include <stdexcept>

namespace rec {

void desktopStartup(AppContext&, Platform&) {}

}  // namespace rec
