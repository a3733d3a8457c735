// A control that reaches up into the viewer with an angle-bracket include, beside the system's own.
#include <QtWidgets/QWidget>
#include <sys/stat.h>
#include <string>
#include <platform/Files.h>
#  include   <viewer/SecureViewer.h>
