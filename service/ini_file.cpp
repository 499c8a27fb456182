#include "service/ini_file.h"
