#include "botgen/bot_generation.h"
