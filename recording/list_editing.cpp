#include "recording/list_editing.h"
