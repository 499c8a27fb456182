#include "service/startup.h"
