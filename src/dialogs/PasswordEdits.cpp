#include "dialogs/PasswordEdits.h"

#include "cipher/ByteCipher.h"
#include "dialogs/CaptionedDialog.h"
#include "platform/SecureMemory.h"

#include <QLabel>
#include <QLineEdit>
#include <QStringEncoder>
#include <QValidator>
#include <string>

namespace quillock {

namespace {

// QLineEdit's own limit counts UTF-16 units; this one counts characters.
class PasswordLengthValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        return PasswordLength(input) <= PasswordMaxLength ? Acceptable : Invalid;
    }
};

} // namespace

int PasswordLength(const QString& text)
{
    // Counted in place: the text is a password, and a converted copy would stay behind unwiped.
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++characters) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return characters;
}

QLineEdit* MakePasswordEdit(QWidget* parent, const QString& name, const QRect& place)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->setMaxLength(2 * PasswordMaxLength); // room for characters of two units; the validator counts
    edit->setValidator(new PasswordLengthValidator(edit));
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
    // Encoded straight into locked memory that stays out of core dumps, not into a QByteArray on the heap.
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless); // as QString::toUtf8
    platform::SecureBuffer utf8(std::size_t(toUtf8.requiredSpace(password.size())) + 1);
    char* out = reinterpret_cast<char*>(utf8.data());
    const char* end = toUtf8.appendToBuffer(out, password);
    WipeText(password);
    // The cipher keeps the legacy key bytes and the UTF-8 text the strong format derives its key from.
    cipher.SetPassword(std::string_view(out, std::size_t(end - out)));
}

} // namespace quillock
