#include "capture/thumbnail.h"
