#include "capture/uuid.h"
