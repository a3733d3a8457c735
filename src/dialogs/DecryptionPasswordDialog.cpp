/*
 * Asks for one password and puts it into the key ring the caller passed in. A key release in the
 * edit box goes through eventFilter to OnPasswordKeyUp, which shows or hides the live OK button
 * and confirms on Enter. OK hands the text to StorePassword and closes; Cancel and Escape only
 * close. Closing the visible dialog runs through QDialog's reject() to done(), so the result code
 * is Rejected even after OK and cannot tell the two apart.
 */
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

// The key ring is held by reference, so it must outlive the dialog.
DecryptionPasswordDialog::DecryptionPasswordDialog(KeyRing& keys, QWidget* parent)
    : CaptionedDialog(QString::fromLatin1(identity::Caption) + tr(" *DECRYPTION*"), QSize(ClientWidth, ClientHeight),
                      QStringLiteral("wiaTile1"), parent)
    , m_keys(keys)
{
    setObjectName(QStringLiteral("FPass2"));
    captionBar()->setModeTextColor(QColor(0, 255, 0));

    QWidget* client = clientArea();
    passwordLabel = MakeDialogLabel(client, QStringLiteral("Label6"), { 26, 12 },
                                    tr("Password (5 to 30 characters long):"), true);
    passwordEdit = MakePasswordEdit(client, QStringLiteral("Password1"), { 26, 34, 272, 24 });
    NameByLabel(passwordLabel, passwordEdit);

    greyedOkButton = new PictureButton(PictureButton::Picture::OkGreyed, client);
    greyedOkButton->setObjectName(QStringLiteral("ButtOk"));
    greyedOkButton->setGeometry(65, 64, 104, 49);
    greyedOkButton->setShowsPress(false);
    greyedOkButton->setFocusPolicy(Qt::NoFocus); // a picture under the live OK, never a Tab stop of its own
    // Laid over the greyed one and shown only while the input is acceptable.
    okButton = new PictureButton(PictureButton::Picture::Ok, client);
    okButton->setObjectName(QStringLiteral("Key_ok"));
    okButton->setGeometry(65, 64, 105, 49);
    okButton->hide();
    cancelButton = new PictureButton(PictureButton::Picture::Cancel, client);
    cancelButton->setObjectName(QStringLiteral("CancelBtn"));
    cancelButton->setGeometry(168, 64, 113, 49);
    connect(okButton, &PictureButton::clicked, this, &DecryptionPasswordDialog::OnOkPressed);
    connect(cancelButton, &PictureButton::clicked, this, &DecryptionPasswordDialog::OnCancelPressed);
    // The dialog itself holds this callback, so the captured pointer cannot outlast it.
    SetCancelOnEscape([this] { OnCancelPressed(); });

    passwordEdit->setFocus();
    passwordEdit->installEventFilter(this);
}

bool DecryptionPasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Judged on key release only: a text changed with the mouse waits for the next key.
    if (watched == passwordEdit && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key can send repeated releases; only the real one is judged.
        if (!key->isAutoRepeat())
            OnPasswordKeyUp(key->key());
    }
    return CaptionedDialog::eventFilter(watched, event);
}

void DecryptionPasswordDialog::OnPasswordKeyUp(int key)
{
    // With "abcd" the length is 4 and OK stays hidden; a fifth character shows it, and deleting
    // one hides it again.
    okButton->setVisible(PasswordLength(passwordEdit->text()) >= PasswordMinLength);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !okButton->isHidden())
        OnOkPressed();
}

void DecryptionPasswordDialog::OnOkPressed()
{
    // Taking the text empties the box at once; StorePassword then wipes this local string too.
    QString password = TakeEditText(passwordEdit);
    StorePassword(m_keys, password);
    close();
}

void DecryptionPasswordDialog::OnCancelPressed()
{
    close();
}

void DecryptionPasswordDialog::done(int result)
{
    // However the dialog ends, no password stays in its box.
    ClearPasswordEdit(passwordEdit);
    // The base hides the dialog and emits finished, so the box is emptied before that.
    CaptionedDialog::done(result);
}

} // namespace quillock
