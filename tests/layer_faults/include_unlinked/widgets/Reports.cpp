// A control that includes the core, which its library does not link.
#include "platform/qt/NativePath.h"
#include "transform/UserInterface.h"
