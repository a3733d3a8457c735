/*
 * Collects a password typed twice, with the choice to keep the originals, and delivers both only
 * on confirmation. The event filter on the two edit boxes drives everything: each real key release
 * compares the texts and sets whether Key_ok shows, and Enter or a click on that button runs
 * Key_OKClick. Cancelling closes without touching the cipher or the caller's flag.
 */
#include "dialogs/FPass.h"

#include "dialogs/PasswordEdits.h"
#include "dialogs/SmallCheckBox.h"
#include "quillock/Identity.h"
#include "widgets/CaptionBar.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace quillock {

using widgets::PictureButton;

// Both references are kept for the dialog's whole life, so the cipher and the flag must outlive
// it. The flag is written on OK and never read, so its earlier value does not tick the box.
TFPass::TFPass(ByteCipher& cipher, bool& keepOriginals, QWidget* parent)
    : CaptionedDialog(QString::fromLatin1(identity::Caption) + QStringLiteral(" *ENCRYPTION*"),
                      QSize(ClientWidth, ClientHeight), QStringLiteral("wiaTile1"), parent)
    , m_cipher(cipher)
    , m_keepOriginals(keepOriginals)
{
    setObjectName(QStringLiteral("FPass"));
    captionBar()->setModeTextColor(QColor(255, 0, 0));

    QWidget* client = clientArea();
    Label6 = MakeDialogLabel(client, QStringLiteral("Label6"), { 10, 11 },
                             QStringLiteral("Password (5 to 30 characters long):"), true);
    Password1 = MakePasswordEdit(client, QStringLiteral("Password1"), { 10, 33, 271, 24 });
    Label1 = MakeDialogLabel(client, QStringLiteral("Label1"), { 10, 66 },
                             QStringLiteral("Repeat It for verification:"), true);
    Password2 = MakePasswordEdit(client, QStringLiteral("Password2"), { 10, 89, 271, 24 });

    CheckOriginal = new SmallCheckBox(client);
    CheckOriginal->setObjectName(QStringLiteral("CheckOriginal"));
    CheckOriginal->setGeometry(9, 121, 12, 12);
    Label2
        = MakeDialogLabel(client, QStringLiteral("Label2"), { 25, 119 }, QStringLiteral("Keep original files"), false);

    ButtOk = new PictureButton(PictureButton::Picture::OkGreyed, client);
    ButtOk->setObjectName(QStringLiteral("ButtOk"));
    ButtOk->setGeometry(49, 138, 110, 50);
    ButtOk->setShowsPress(false);
    // Laid over the greyed one and shown only while the input is acceptable.
    Key_ok = new PictureButton(PictureButton::Picture::Ok, client);
    Key_ok->setObjectName(QStringLiteral("Key_ok"));
    Key_ok->setGeometry(49, 138, 110, 50);
    Key_ok->hide();
    CancelBtn = new PictureButton(PictureButton::Picture::Cancel, client);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(160, 138, 113, 50);
    connect(Key_ok, &PictureButton::clicked, this, &TFPass::Key_OKClick);
    connect(CancelBtn, &PictureButton::clicked, this, &TFPass::CancelBtnClick);

    setTabOrder(Password1, Password2);
    setTabOrder(Password2, CheckOriginal);
    Password1->setFocus();
    // Key events go to the box that has the focus, so the dialog sees them first only through
    // these filters; without them Key_ok would never appear.
    Password1->installEventFilter(this);
    Password2->installEventFilter(this);
}

bool TFPass::eventFilter(QObject* watched, QEvent* event)
{
    // Judged on key release only: a text changed with the mouse waits for the next key.
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends a stream of auto-repeat releases; skipping them leaves one judgement,
        // made when the key is let go.
        if (!key->isAutoRepeat()) {
            if (watched == Password1)
                Password1KeyUp(key->key());
            else if (watched == Password2)
                Password2KeyUp(key->key());
        }
    }
    return CaptionedDialog::eventFilter(watched, event);
}

void TFPass::Password1KeyUp(int key)
{
    Key_ok->setVisible(Password1->text().size() >= PasswordMinLength && Password1->text() == Password2->text());
    // isHidden() gives the button's own flag, as just set above, whereas isVisible() would also
    // depend on the window being on screen.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Key_ok->isHidden())
        Key_OKClick();
}

void TFPass::Key_OKClick()
{
    QString password = TakeEditText(Password1);
    ClearPasswordEdit(Password2);
    StorePassword(m_cipher, password);
    m_keepOriginals = CheckOriginal->isChecked();
    close();
}

void TFPass::CancelBtnClick()
{
    close();
}

// QDialog's accept() and reject() both come through here, which makes it the one place to clear
// up. The boxes are emptied before the base class ends the dialog; after OK they are empty
// already, and clearing them again does no harm.
void TFPass::done(int result)
{
    // However the dialog ends, no password stays in its boxes.
    ClearPasswordEdit(Password1);
    ClearPasswordEdit(Password2);
    CaptionedDialog::done(result);
}

} // namespace quillock
