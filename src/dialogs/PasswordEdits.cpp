#include "dialogs/PasswordEdits.h"

#include "cipher/ByteCipher.h"
#include "dialogs/CaptionedDialog.h"
#include "platform/SecureMemory.h"

#include <QLabel>
#include <QLineEdit>
#include <string>

namespace quillock {

QLineEdit* MakePasswordEdit(QWidget* parent, const QString& name, const QRect& place)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->setMaxLength(PasswordMaxLength);
    edit->setEchoMode(QLineEdit::Password);
    // The style's own mask character is a dot on most desktops; these boxes show "*".
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return edit;
}

QLabel* MakeDialogLabel(QWidget* parent, const QString& name, const QPoint& pos, const QString& text, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DialogFont(bold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->move(pos);
    label->resize(label->sizeHint());
    return label;
}

QString TakeEditText(QLineEdit* edit)
{
    QString text = edit->text();
    // setText (unlike clear) also forgets the undo history, and drops the box's reference to the text.
    edit->setText(QString());
    return text;
}

void WipeText(QString& text)
{
    if (!text.isEmpty())
        platform::SecureZero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void ClearPasswordEdit(QLineEdit* edit)
{
    QString text = TakeEditText(edit);
    WipeText(text);
}

void StorePassword(ByteCipher& cipher, QString& password)
{
    QByteArray utf8 = password.toUtf8();
    WipeText(password);
    // The cipher keeps the legacy key bytes and the UTF-8 text the strong format derives its key from.
    cipher.SetPassword(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    platform::SecureZero(utf8.data(), std::size_t(utf8.size()));
}

} // namespace quillock
