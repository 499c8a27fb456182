#include "service/file_routes.h"
