#include "capture/element_capture.h"
