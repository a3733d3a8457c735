// Placing a control as the form was designed: its design name as objectName(), its place and size on the
// design canvas (registered there for scaling), its hint; and the few fonts and buttons the pages share.
#pragma once

#include "widgets/ResizerPanel.h"

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace quillock::widgets {

class ExplorerButton;

// A notebook page's area as designed: a page has this size from the start, before the notebook first lays it
// out (which it does only when the page first shows).
constexpr QSize DesignPageSize { 412, 252 };

struct Placer
{
    ResizerPanel* canvas;
    // Names, places and sizes are those of the form as designed; every control is registered for scaling.
    template<class W>
    W* operator()(W* w, const char* name, int x, int y, int width, int height, const QString& hint = QString())
    {
        w->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            w->setToolTip(hint);
        canvas->addControl(w, QRect(x, y, width, height));
        return w;
    }
};

QFont PixelFont(int px, bool bold = false);
// The blinking hints' font: their designed widths were measured in a narrower font than the window's.
QFont NarrowHintFont();
// The bold "&Help" button that each page has in its top left corner.
ExplorerButton* MakeHelpButton(QWidget* parent);

} // namespace quillock::widgets
