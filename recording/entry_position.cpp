#include "recording/entry_position.h"
