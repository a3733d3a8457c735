#include "dialogs/DecryptionPasswordDialog.h"

#include "dialogs/PasswordEdits.h"
#include "quillock/Identity.h"
#include "widgets/CaptionBar.h"
#include "widgets/PictureButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace quillock {

using widgets::PictureButton;

DecryptionPasswordDialog::DecryptionPasswordDialog(ByteCipher& cipher, QWidget* parent)
    : CaptionedDialog(QString::fromLatin1(identity::Caption) + tr(" *DECRYPTION*"), QSize(ClientWidth, ClientHeight),
                      QStringLiteral("wiaTile1"), parent)
    , m_cipher(cipher)
{
    setObjectName(QStringLiteral("FPass2"));
    captionBar()->setModeTextColor(QColor(0, 255, 0));

    QWidget* client = clientArea();
    Label6 = MakeDialogLabel(client, QStringLiteral("Label6"), { 26, 12 }, tr("Password (5 to 30 characters long):"),
                             true);
    Password1 = MakePasswordEdit(client, QStringLiteral("Password1"), { 26, 34, 272, 24 });

    ButtOk = new PictureButton(PictureButton::Picture::OkGreyed, client);
    ButtOk->setObjectName(QStringLiteral("ButtOk"));
    ButtOk->setGeometry(65, 64, 104, 49);
    ButtOk->setShowsPress(false);
    ButtOk->setFocusPolicy(Qt::NoFocus); // a picture under the live OK, never a Tab stop of its own
    // Laid over the greyed one and shown only while the input is acceptable.
    Key_ok = new PictureButton(PictureButton::Picture::Ok, client);
    Key_ok->setObjectName(QStringLiteral("Key_ok"));
    Key_ok->setGeometry(65, 64, 105, 49);
    Key_ok->hide();
    CancelBtn = new PictureButton(PictureButton::Picture::Cancel, client);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(168, 64, 113, 49);
    connect(Key_ok, &PictureButton::clicked, this, &DecryptionPasswordDialog::Key_OKClick);
    connect(CancelBtn, &PictureButton::clicked, this, &DecryptionPasswordDialog::CancelBtnClick);

    Password1->setFocus();
    Password1->installEventFilter(this);
}

bool DecryptionPasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Judged on key release only: a text changed with the mouse waits for the next key.
    if (watched == Password1 && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            Password1KeyUp(key->key());
    }
    return CaptionedDialog::eventFilter(watched, event);
}

void DecryptionPasswordDialog::Password1KeyUp(int key)
{
    Key_ok->setVisible(PasswordLength(Password1->text()) >= PasswordMinLength);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Key_ok->isHidden())
        Key_OKClick();
}

void DecryptionPasswordDialog::Key_OKClick()
{
    QString password = TakeEditText(Password1);
    StorePassword(m_cipher, password);
    close();
}

void DecryptionPasswordDialog::CancelBtnClick()
{
    close();
}

void DecryptionPasswordDialog::done(int result)
{
    // However the dialog ends, no password stays in its box.
    ClearPasswordEdit(Password1);
    CaptionedDialog::done(result);
}

} // namespace quillock
