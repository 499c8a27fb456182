#include "capture/capture_record.h"
