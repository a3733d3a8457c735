// A control that reaches up into the viewer with a quoted include.
#include "widgets/Bevel.h"
#include "viewer/SecureViewer.h"
#include "Own.h"
