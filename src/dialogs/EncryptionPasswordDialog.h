// The encryption password dialog: the password typed twice and the choice to keep the plain originals.
#pragma once

#include "dialogs/CaptionedDialog.h"
#include "format/Format.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quillock {

class KeyRing;

namespace widgets {
class PictureButton;
} // namespace widgets

// On OK it stores the password as the cipher's key and the check box into keepOriginals; Cancel, Escape
// or the close box store nothing. The caller learns whether a password was given from cipher.HasKey().
class EncryptionPasswordDialog : public CaptionedDialog
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 289;
    // 18 px taller than first designed, for the "Strong format" row under "Keep original files".
    static constexpr int ClientHeight = 211;
    // Where the choice of format is remembered (it starts unticked).
    static constexpr const char* StrongFormatSetting = "Encryption/StrongFormat";

    // chosenFormat, when given, receives the format chosen on OK: strong when "Strong format" is ticked, legacy
    // when not (the box is remembered in the settings).
    EncryptionPasswordDialog(KeyRing& keys, bool& keepOriginals, QWidget* parent = nullptr,
                             format::Kind* chosenFormat = nullptr);

    QLabel* passwordLabel = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLabel* repeatLabel = nullptr;
    QLineEdit* repeatEdit = nullptr;
    QCheckBox* keepOriginalsCheck = nullptr;
    QLabel* keepOriginalsLabel = nullptr;
    QCheckBox* strongFormatCheck = nullptr;
    QLabel* strongFormatLabel = nullptr;
    widgets::PictureButton* greyedOkButton = nullptr;
    widgets::PictureButton* okButton = nullptr;
    widgets::PictureButton* cancelButton = nullptr;

    // For a file that goes back as it came (encrypted again, its plain copy wiped): the password only, without
    // "Keep original files" and "Strong format"; OK then stores neither choice.
    void HideChoices();

    // Both edit boxes share this body: judge the input, then confirm on Enter when OK is showing.
    void OnPasswordKeyUp(int key);
    void OnRepeatKeyUp(int key) { OnPasswordKeyUp(key); }
    void OnOkPressed();
    void OnCancelPressed();

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyRing& m_keys;
    bool& m_keepOriginals;
    format::Kind* m_chosenFormat;
    bool m_choicesShown = true;
};

} // namespace quillock
