// The decryption password dialog: the password typed once.
#pragma once

#include "dialogs/CaptionedDialog.h"

class QLabel;
class QLineEdit;

namespace quillock {

class KeyRing;

namespace widgets {
class PictureButton;
} // namespace widgets

// On OK it stores the password as the cipher's key; Cancel, Escape or the close box store nothing.
class DecryptionPasswordDialog : public CaptionedDialog
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 319;
    static constexpr int ClientHeight = 114;

    explicit DecryptionPasswordDialog(KeyRing& keys, QWidget* parent = nullptr);

    QLabel* passwordLabel = nullptr;
    QLineEdit* passwordEdit = nullptr;
    widgets::PictureButton* greyedOkButton = nullptr;
    widgets::PictureButton* okButton = nullptr;
    widgets::PictureButton* cancelButton = nullptr;

    // Judge the input, then confirm on Enter when OK is showing.
    void OnPasswordKeyUp(int key);
    void OnOkPressed();
    void OnCancelPressed();

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyRing& m_keys;
};

} // namespace quillock
