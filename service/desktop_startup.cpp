#include "service/desktop_startup.h"
