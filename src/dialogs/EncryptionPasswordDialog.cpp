#include "dialogs/EncryptionPasswordDialog.h"

#include "dialogs/PasswordEdits.h"
#include "dialogs/SmallCheckBox.h"
#include "quillock/Identity.h"
#include "widgets/CaptionBar.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <initializer_list>

namespace quillock {

using widgets::PictureButton;

namespace {
// The program's own settings file, beside the window's position.
QSettings ChoiceSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(identity::Maker),
                     QString::fromLatin1(identity::SettingsApplication));
}
} // namespace

EncryptionPasswordDialog::EncryptionPasswordDialog(ByteCipher& cipher, bool& keepOriginals, QWidget* parent,
                                                   bool* strongFormat)
    : CaptionedDialog(QString::fromLatin1(identity::Caption) + tr(" *ENCRYPTION*"), QSize(ClientWidth, ClientHeight),
                      QStringLiteral("wiaTile1"), parent)
    , m_cipher(cipher)
    , m_keepOriginals(keepOriginals)
    , m_strongFormat(strongFormat)
{
    setObjectName(QStringLiteral("FPass"));
    captionBar()->setModeTextColor(QColor(255, 0, 0));

    QWidget* client = clientArea();
    Label6 = MakeDialogLabel(client, QStringLiteral("Label6"), { 10, 11 }, tr("Password (5 to 30 characters long):"),
                             true);
    Password1 = MakePasswordEdit(client, QStringLiteral("Password1"), { 10, 33, 271, 24 });
    Label1 = MakeDialogLabel(client, QStringLiteral("Label1"), { 10, 66 }, tr("Repeat It for verification:"), true);
    Password2 = MakePasswordEdit(client, QStringLiteral("Password2"), { 10, 89, 271, 24 });

    CheckOriginal = new SmallCheckBox(client);
    CheckOriginal->setObjectName(QStringLiteral("CheckOriginal"));
    CheckOriginal->setGeometry(9, 121, 12, 12);
    Label2 = MakeDialogLabel(client, QStringLiteral("Label2"), { 25, 119 }, tr("Keep original files"), false);
    CheckStrong = new SmallCheckBox(client);
    CheckStrong->setObjectName(QStringLiteral("CheckStrong"));
    CheckStrong->setGeometry(9, 139, 12, 12);
    CheckStrong->setChecked(ChoiceSettings().value(QString::fromLatin1(StrongFormatSetting), false).toBool());
    CheckStrong->setToolTip(tr("Enciphers with a modern, authenticated format (files made earlier open either way)"));
    LabelStrong = MakeDialogLabel(client, QStringLiteral("LabelStrong"), { 25, 137 }, tr("Strong format"), false);

    ButtOk = new PictureButton(PictureButton::Picture::OkGreyed, client);
    ButtOk->setObjectName(QStringLiteral("ButtOk"));
    ButtOk->setGeometry(49, 156, 110, 50);
    ButtOk->setShowsPress(false);
    ButtOk->setFocusPolicy(Qt::NoFocus); // a picture under the live OK, never a Tab stop of its own
    // Laid over the greyed one and shown only while the input is acceptable.
    Key_ok = new PictureButton(PictureButton::Picture::Ok, client);
    Key_ok->setObjectName(QStringLiteral("Key_ok"));
    Key_ok->setGeometry(49, 156, 110, 50);
    Key_ok->hide();
    CancelBtn = new PictureButton(PictureButton::Picture::Cancel, client);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(160, 156, 113, 50);
    connect(Key_ok, &PictureButton::clicked, this, &EncryptionPasswordDialog::Key_OKClick);
    connect(CancelBtn, &PictureButton::clicked, this, &EncryptionPasswordDialog::CancelBtnClick);

    setTabOrder(Password1, Password2);
    setTabOrder(Password2, CheckOriginal);
    setTabOrder(CheckOriginal, CheckStrong);
    Password1->setFocus();
    Password1->installEventFilter(this);
    Password2->installEventFilter(this);
}

void EncryptionPasswordDialog::HideChoices()
{
    m_choicesShown = false;
    for (QWidget* w : std::initializer_list<QWidget*> { CheckOriginal, Label2, CheckStrong, LabelStrong })
        w->hide();
}

bool EncryptionPasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Judged on key release only: a text changed with the mouse waits for the next key.
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            if (watched == Password1)
                Password1KeyUp(key->key());
            else if (watched == Password2)
                Password2KeyUp(key->key());
        }
    }
    return CaptionedDialog::eventFilter(watched, event);
}

void EncryptionPasswordDialog::Password1KeyUp(int key)
{
    Key_ok->setVisible(PasswordLength(Password1->text()) >= PasswordMinLength
                       && Password1->text() == Password2->text());
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Key_ok->isHidden())
        Key_OKClick();
}

void EncryptionPasswordDialog::Key_OKClick()
{
    QString password = TakeEditText(Password1);
    ClearPasswordEdit(Password2);
    StorePassword(m_cipher, password);
    if (m_choicesShown) {
        m_keepOriginals = CheckOriginal->isChecked();
        ChoiceSettings().setValue(QString::fromLatin1(StrongFormatSetting), CheckStrong->isChecked());
        if (m_strongFormat)
            *m_strongFormat = CheckStrong->isChecked();
    }
    close();
}

void EncryptionPasswordDialog::CancelBtnClick()
{
    close();
}

void EncryptionPasswordDialog::done(int result)
{
    // However the dialog ends, no password stays in its boxes.
    ClearPasswordEdit(Password1);
    ClearPasswordEdit(Password2);
    CaptionedDialog::done(result);
}

} // namespace quillock
