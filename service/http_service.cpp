#include "service/http_service.h"
