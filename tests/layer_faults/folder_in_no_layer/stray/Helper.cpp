// A source in a folder that no library compiles.
#include "app/MainWindow.h"
