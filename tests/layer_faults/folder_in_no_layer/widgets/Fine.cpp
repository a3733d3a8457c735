// A control that includes only what it links.
#include "platform/Files.h"
