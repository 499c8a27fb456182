#include "recording/capture_modes.h"
