#include "service/utf8.h"
