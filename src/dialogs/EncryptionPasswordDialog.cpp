/*
 * Asks for a new password twice and, unless HideChoices was called, for two choices: keeping the
 * originals and the file format. Key releases in either edit box lead through eventFilter to one
 * shared check, which shows the live OK button when the texts match and are long enough, and
 * confirms on Enter. OK stores the password in the key ring first, then writes the choices to the
 * caller's variables and the format also to the settings. Cancel and Escape write nothing. Both
 * ways end in close(), which reaches done() through reject(), so the result code does not tell
 * them apart.
 */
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
    // QSettings cannot be copied, so it has to be returned as a temporary built right here; a
    // named local would not compile. Callers use it for one read or write and drop it, and Qt sees
    // to writing out pending changes.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(identity::Maker),
                     QString::fromLatin1(identity::SettingsApplication));
}
} // namespace

// keys, keepOriginals and a non-null chosenFormat are kept as references or a pointer and written
// on OK, so they must outlive the dialog. The incoming value of keepOriginals is not read: it does
// not preset the check box.
EncryptionPasswordDialog::EncryptionPasswordDialog(KeyRing& keys, bool& keepOriginals, QWidget* parent,
                                                   format::Kind* chosenFormat)
    : CaptionedDialog(QString::fromLatin1(identity::Caption) + tr(" *ENCRYPTION*"), QSize(ClientWidth, ClientHeight),
                      QStringLiteral("wiaTile1"), parent)
    , m_keys(keys)
    , m_keepOriginals(keepOriginals)
    , m_chosenFormat(chosenFormat)
{
    setObjectName(QStringLiteral("FPass"));
    captionBar()->setModeTextColor(QColor(255, 0, 0));

    QWidget* client = clientArea();
    passwordLabel = MakeDialogLabel(client, QStringLiteral("Label6"), { 10, 11 },
                                    tr("Password (5 to 30 characters long):"), true);
    passwordEdit = MakePasswordEdit(client, QStringLiteral("Password1"), { 10, 33, 271, 24 });
    repeatLabel
        = MakeDialogLabel(client, QStringLiteral("Label1"), { 10, 66 }, tr("Repeat It for verification:"), true);
    repeatEdit = MakePasswordEdit(client, QStringLiteral("Password2"), { 10, 89, 271, 24 });

    keepOriginalsCheck = new SmallCheckBox(client);
    keepOriginalsCheck->setObjectName(QStringLiteral("CheckOriginal"));
    keepOriginalsCheck->setGeometry(9, 121, 12, 12);
    keepOriginalsLabel
        = MakeDialogLabel(client, QStringLiteral("Label2"), { 25, 119 }, tr("Keep original files"), false);
    strongFormatCheck = new SmallCheckBox(client);
    strongFormatCheck->setObjectName(QStringLiteral("CheckStrong"));
    strongFormatCheck->setGeometry(9, 139, 12, 12);
    // With nothing saved yet the fallback is false, so the box starts unticked; later it starts as
    // the last stored OK left it.
    strongFormatCheck->setChecked(ChoiceSettings().value(QString::fromLatin1(StrongFormatSetting), false).toBool());
    // What each format protects against, said where the choice is made (the weak one stays the default, since
    // older versions read only it), to the mouse and to a screen reader alike.
    const QString formats = tr("Ticked: the strong format keeps the contents and the name from anyone without the "
                               "password and refuses a file that was changed; only this version reads it. "
                               "Unticked: the legacy format, which older versions read, hides files from a casual "
                               "look only: anyone who knows a part of a file's content can read it all and find "
                               "the password.");
    strongFormatCheck->setToolTip(formats);
    strongFormatCheck->setAccessibleDescription(formats);
    strongFormatLabel = MakeDialogLabel(client, QStringLiteral("LabelStrong"), { 25, 137 }, tr("Strong format"), false);
    strongFormatLabel->setToolTip(formats);
    NameByLabel(passwordLabel, passwordEdit);
    NameByLabel(repeatLabel, repeatEdit);
    JoinLabelToBox(keepOriginalsLabel, keepOriginalsCheck);
    JoinLabelToBox(strongFormatLabel, strongFormatCheck);

    greyedOkButton = new PictureButton(PictureButton::Picture::OkGreyed, client);
    greyedOkButton->setObjectName(QStringLiteral("ButtOk"));
    greyedOkButton->setGeometry(49, 156, 110, 50);
    greyedOkButton->setShowsPress(false);
    greyedOkButton->setFocusPolicy(Qt::NoFocus); // a picture under the live OK, never a Tab stop of its own
    // Laid over the greyed one and shown only while the input is acceptable.
    okButton = new PictureButton(PictureButton::Picture::Ok, client);
    okButton->setObjectName(QStringLiteral("Key_ok"));
    okButton->setGeometry(49, 156, 110, 50);
    okButton->hide();
    cancelButton = new PictureButton(PictureButton::Picture::Cancel, client);
    cancelButton->setObjectName(QStringLiteral("CancelBtn"));
    cancelButton->setGeometry(160, 156, 113, 50);
    connect(okButton, &PictureButton::clicked, this, &EncryptionPasswordDialog::OnOkPressed);
    connect(cancelButton, &PictureButton::clicked, this, &EncryptionPasswordDialog::OnCancelPressed);
    SetCancelOnEscape([this] { OnCancelPressed(); });

    // Each call puts its second widget right after its first, so the chain has to be built from
    // front to back.
    setTabOrder(passwordEdit, repeatEdit);
    setTabOrder(repeatEdit, keepOriginalsCheck);
    setTabOrder(keepOriginalsCheck, strongFormatCheck);
    passwordEdit->setFocus();
    passwordEdit->installEventFilter(this);
    repeatEdit->installEventFilter(this);
}

void EncryptionPasswordDialog::HideChoices()
{
    // Hiding the rows alone would not be enough: OnOkPressed would still read the boxes and
    // overwrite the caller's values and the saved setting. The flag stops that. Call this before
    // the dialog is run; the widgets stay hidden when it is shown, since they were hidden
    // explicitly. The layout does not close up, so the buttons keep their places.
    m_choicesShown = false;
    for (QWidget* w : std::initializer_list<QWidget*> { keepOriginalsCheck, keepOriginalsLabel, strongFormatCheck,
                                                        strongFormatLabel })
        w->hide();
}

bool EncryptionPasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Judged on key release only: a text changed with the mouse waits for the next key.
    if (event->type() == QEvent::KeyRelease) {
        // The cast holds because Qt delivers KeyRelease events as QKeyEvent.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            if (watched == passwordEdit)
                OnPasswordKeyUp(key->key());
            else if (watched == repeatEdit)
                OnRepeatKeyUp(key->key());
        }
    }
    return CaptionedDialog::eventFilter(watched, event);
}

void EncryptionPasswordDialog::OnPasswordKeyUp(int key)
{
    // The length is checked on the first box alone, as equality carries it over to the second.
    // With "abcde" above and "abcd" below OK stays hidden until the last "e" is released; "Abcde"
    // does not match "abcde". Two empty boxes are equal but fail on length.
    okButton->setVisible(PasswordLength(passwordEdit->text()) >= PasswordMinLength
                         && passwordEdit->text() == repeatEdit->text());
    // isHidden() reads the button's own state as just set, while isVisible() would also depend on
    // its parents being shown.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !okButton->isHidden())
        OnOkPressed();
}

void EncryptionPasswordDialog::OnOkPressed()
{
    // The first box supplies the password and the second is just wiped. StorePassword wipes the
    // local copy, and the clearing in done() then finds both boxes empty, which does no harm.
    QString password = TakeEditText(passwordEdit);
    ClearPasswordEdit(repeatEdit);
    StorePassword(m_keys, password);
    if (m_choicesShown) {
        m_keepOriginals = keepOriginalsCheck->isChecked();
        ChoiceSettings().setValue(QString::fromLatin1(StrongFormatSetting), strongFormatCheck->isChecked());
        // A caller may pass no format pointer; the choice is still saved in the settings above.
        if (m_chosenFormat)
            *m_chosenFormat = strongFormatCheck->isChecked() ? format::Kind::Strong : format::Kind::Legacy;
    }
    close();
}

void EncryptionPasswordDialog::OnCancelPressed()
{
    close();
}

void EncryptionPasswordDialog::done(int result)
{
    // However the dialog ends, no password stays in its boxes.
    ClearPasswordEdit(passwordEdit);
    ClearPasswordEdit(repeatEdit);
    // The base hides the dialog and emits finished, so both boxes are emptied before anything
    // reacts to that.
    CaptionedDialog::done(result);
}

} // namespace quillock
