// The program's message boxes: information boxes (some with a help topic on F1) and the error box.
#pragma once

#include <QString>

class QWidget;

namespace quillock {

void ShowInformationBox(QWidget* parent, const QString& text, int helpContext);
// The error box; a reason, when given, is the box's detail.
void ShowErrorBox(QWidget* parent, const QString& text, const QString& reason = QString());

} // namespace quillock
