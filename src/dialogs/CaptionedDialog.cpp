/*
 * Builds and runs a frameless dialog that draws its own frame, with a caption bar on top and a
 * client area below it holding a tile of the same size. The outer size is derived from the client
 * size through OuterSize, both at construction and when the height changes later. No layout
 * manages the children, so their geometry is set by hand. Showing, painting and key presses are
 * overridden where QDialog's own behaviour is not wanted.
 */
#include "dialogs/CaptionedDialog.h"

#include "widgets/CaptionBar.h"
#include "widgets/FingerprintTile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace quillock {

using widgets::CaptionBar;
using widgets::FingerprintTile;

QFont DialogFont(bool bold)
{
    QFont f = QApplication::font();
    // A size in pixels replaces the application font's point size, so text keeps its height
    // against pixel-placed controls whatever the desktop's font setting.
    f.setPixelSize(13);
    f.setBold(bold);
    return f;
}

namespace {

// Our sans serif is wider than the old system's caption font, and a narrow dialog would cut off its
// mode text: narrow the letters until the whole caption fits left of the close box.
void FitCaptionFont(CaptionBar* bar)
{
    const int room = bar->buttonRect(CaptionBar::Close).left() - 8;
    const widgets::CaptionParts parts = bar->captionParts();
    for (int stretch : { 100, 87, 75, 62 }) {
        QFont plain = bar->font();
        plain.setPixelSize(std::max(1, bar->height() / 2)); // the size the title bar paints with
        plain.setStretch(stretch);
        QFont bold = plain;
        bold.setBold(true);
        QFont boldItalic = bold;
        boldItalic.setItalic(true);
        const int needed = QFontMetrics(boldItalic).horizontalAdvance(parts.company)
            + QFontMetrics(bold).horizontalAdvance(parts.product)
            + QFontMetrics(plain).horizontalAdvance(QLatin1Char(' ') + parts.rest);
        // The first stretch that fits wins: with room for 200 pixels and needs of 240, 210 and
        // 180, the third, 75, is taken. At 62 the loop settles even if the caption is still too
        // wide. Only the stretch goes into the bar's font; the measuring size does not.
        if (needed <= room || stretch == 62) {
            QFont f = bar->font();
            f.setStretch(stretch);
            bar->setFont(f);
            return;
        }
    }
}

} // namespace

QSize CaptionedDialog::OuterSize(QSize clientSize)
{
    return { clientSize.width() + 2 * BorderWidth, clientSize.height() + CaptionBar::DesignHeight + 2 * BorderWidth };
}

// The tile is a child of m_client, so m_client has to be initialised before it. Qt's parent
// ownership deletes the children with the dialog.
CaptionedDialog::CaptionedDialog(const QString& caption, QSize clientSize, const QString& tileName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_caption(new CaptionBar(this, this))
    , m_client(new QWidget(this))
    , m_tile(new FingerprintTile(m_client))
{
    setFont(DialogFont());
    setWindowTitle(caption);
    setFixedSize(OuterSize(clientSize));

    m_caption->setObjectName(QStringLiteral("CaptionBar"));
    m_caption->setCaption(caption);
    // Named as the main window's title bar is; its value reads the caption.
    m_caption->setAccessibleName(QCoreApplication::translate("WindowFrame", "Window caption"));
    m_caption->setButtons(CaptionBar::Close);
    m_caption->setGeometry(BorderWidth, BorderWidth, clientSize.width(), CaptionBar::DesignHeight);
    // Comes after the caption, buttons and geometry are set, since the fit measures all three.
    FitCaptionFont(m_caption);

    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->setGeometry(BorderWidth, BorderWidth + CaptionBar::DesignHeight, clientSize.width(), clientSize.height());
    m_tile->setObjectName(tileName);
    m_tile->setGeometry(0, 0, clientSize.width(), clientSize.height());
}

// The width stays, so the caption's fitted font remains valid and the bar needs no change.
void CaptionedDialog::setClientHeight(int height)
{
    const QSize clientSize(m_client->width(), height);
    setFixedSize(OuterSize(clientSize));
    m_client->resize(clientSize);
    m_tile->resize(clientSize);
}

void CaptionedDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        close();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // Accepted even without a callback, so QDialog never sees Escape and cannot reject the
        // dialog by itself.
        event->accept();
        if (m_cancelOnEscape)
            m_cancelOnEscape();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Swallowed here, or QDialog would click its default button.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CaptionedDialog::showEvent(QShowEvent* event)
{
    // QDialog places itself over its parent before it is shown; ours sit in the middle of the screen.
    if (!m_placed) {
        // Moving first marks the window as moved, so QDialog::showEvent leaves its position alone.
        // Later shows keep wherever the user left it.
        centreOnScreen();
        m_placed = true;
    }
    QDialog::showEvent(event);
}

void CaptionedDialog::centreOnScreen()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void CaptionedDialog::paintEvent(QPaintEvent*)
{
    // A raised three-pixel dialog frame: light outside top-left, shadow bottom-right.
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    p.fillRect(r, pal.color(QPalette::Button));
    auto bevel = [&p](QRect box, const QColor& topLeft, const QColor& bottomRight) {
        // The light lines stop one pixel short, leaving the top-right and bottom-left corners to
        // the shadow.
        p.setPen(topLeft);
        p.drawLine(box.topLeft(), box.topRight() - QPoint(1, 0));
        p.drawLine(box.topLeft(), box.bottomLeft() - QPoint(0, 1));
        p.setPen(bottomRight);
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
    };
    bevel(r, QColor(0xd4, 0xd0, 0xc8), Qt::black);
    bevel(r.adjusted(1, 1, -1, -1), Qt::white, QColor(0x80, 0x80, 0x80));
}

} // namespace quillock
