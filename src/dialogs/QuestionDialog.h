// The question dialog: every yes/no question of the program, answered YES (1), NO (2) or Cancel (0).
#pragma once

#include "dialogs/CaptionedDialog.h"

#include <QString>

class QLabel;

namespace quillock {

namespace widgets {
class FingerprintTile;
class PictureButton;
} // namespace widgets

// The question goes in and the answer comes out through this state; the dialog is handed nothing else.
struct QuestionState
{
    QString QuestionText; // at most QuestionMaxLength characters
    int QuestionAnswer = 0; // 1 YES, 2 NO, 0 Cancel or closed without a button
};

constexpr int QuestionMaxLength = 255;

class QuestionDialog : public CaptionedDialog
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 387;
    static constexpr int ClientHeight = 121;

    explicit QuestionDialog(QuestionState& state, QWidget* parent = nullptr);

    QLabel* questionLabel = nullptr;
    widgets::PictureButton* yesButton = nullptr;
    widgets::PictureButton* noButton = nullptr;
    widgets::PictureButton* cancelButton = nullptr;

    void OnActivated();
    void OnYesPressed();
    void OnNoPressed();
    void OnCancelPressed();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QuestionState& m_state;
    int m_grown = 0; // pixels the box grew by for the question's extra lines
};

// Shows the question (cut to its first QuestionMaxLength characters) in a fresh modal QuestionDialog and gives
// the answer: 1 YES, 2 NO, 0 Cancel or closed.
int AskQuestion(const QString& question, QWidget* parent = nullptr);

} // namespace quillock
