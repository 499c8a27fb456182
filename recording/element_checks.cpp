#include "recording/element_checks.h"
