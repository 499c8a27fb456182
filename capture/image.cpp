#include "capture/image.h"
