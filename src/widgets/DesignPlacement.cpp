/*
 * Builds the fonts and the Help button that pages share, with sizes in pixels so that they follow
 * the pixel-based design and not the screen's DPI.
 */
#include "widgets/DesignPlacement.h"

#include "widgets/ExplorerButton.h"

#include <QCoreApplication>

namespace quillock::widgets {

QFont PixelFont(int px, bool bold)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QFont NarrowHintFont()
{
    QFont narrow = PixelFont(11);
    narrow.setStretch(QFont::SemiCondensed);
    return narrow;
}

ExplorerButton* MakeHelpButton(QWidget* parent)
{
    auto* b = new ExplorerButton(QCoreApplication::translate("Pages", "&Help"), ExplorerButton::Glyph::Help,
                                 parent);
    // Starting from the button's own font keeps the pixel size its constructor set.
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

} // namespace quillock::widgets
