// Pieces shared by the two password dialogs: the masked edit boxes, their labels, and taking the typed
// password out of a box without leaving copies of it lying around.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace quillock {

class KeyRing;

constexpr int PasswordMaxLength = 30;
constexpr int PasswordMinLength = 5;

// The password's length in characters: a character outside the BMP is one, not its two UTF-16 units.
int PasswordLength(const QString& text);

// An edit box of at most PasswordMaxLength characters shown as "*".
QLineEdit* MakePasswordEdit(QWidget* parent, const QString& name, const QRect& place);
// A black, transparent label sized to its text.
QLabel* MakeDialogLabel(QWidget* parent, const QString& name, const QPoint& pos, const QString& text, bool bold);

// The control is called by the words of the label shown beside it, which becomes its buddy.
void NameByLabel(QLabel* label, QWidget* control);
// As NameByLabel, and a click on the label toggles the box, as a click on a check box's own text does.
void JoinLabelToBox(QLabel* label, QAbstractButton* box);

// Empties the box (and its undo history) and gives the text it held, sharing it with nothing else.
QString TakeEditText(QLineEdit* edit);
// Overwrites the text's characters with zeros and empties it.
void WipeText(QString& text);
// Empties the box, overwriting the text it held.
void ClearPasswordEdit(QLineEdit* edit);

// Stores the password as the key: the text as UTF-8, every character Windows-1252 holds as its byte.
// The password is wiped from the strings used on the way.
void StorePassword(KeyRing& keys, QString& password);

} // namespace quillock
