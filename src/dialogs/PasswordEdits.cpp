#include "dialogs/PasswordEdits.h"

#include "primitives/KeyRing.h"
#include "dialogs/CaptionedDialog.h"
#include "platform/SecureMemory.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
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

// Hands a left click on a label to its box: a press and a release on the label, the box able to take it.
class LabelClick : public QObject
{
public:
    LabelClick(QLabel* label, QAbstractButton* box)
        : QObject(label)
        , m_label(label)
        , m_box(box)
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_label || !m_box)
            return false;
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
            && event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (event->type() != QEvent::MouseButtonRelease) {
            m_pressed = true;
            return true;
        }
        const bool click = m_pressed && m_label->rect().contains(mouse->position().toPoint());
        m_pressed = false;
        if (click && m_box->isEnabled() && m_box->isVisible()) {
            m_box->setFocus(Qt::MouseFocusReason);
            m_box->click();
        }
        return true;
    }

private:
    QLabel* m_label;
    QPointer<QAbstractButton> m_box;
    bool m_pressed = false;
};

} // namespace

void NameByLabel(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    control->setAccessibleName(label->text());
}

void JoinLabelToBox(QLabel* label, QAbstractButton* box)
{
    NameByLabel(label, box);
    new LabelClick(label, box);
}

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

namespace {

// The UTF-8 of a typed text into out (room for 3 bytes a UTF-16 unit), byte for byte what QString::toUtf8
// gives, a lone surrogate becoming "?"; returns its length.
std::size_t EncodeUtf8(QStringView text, std::uint8_t* out)
{
    std::size_t n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = U'?';
        if (c < 0x80) {
            out[n++] = std::uint8_t(c);
        } else if (c < 0x800) {
            out[n++] = std::uint8_t(0xC0 | (c >> 6));
            out[n++] = std::uint8_t(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[n++] = std::uint8_t(0xE0 | (c >> 12));
            out[n++] = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
            out[n++] = std::uint8_t(0x80 | (c & 0x3F));
        } else {
            out[n++] = std::uint8_t(0xF0 | (c >> 18));
            out[n++] = std::uint8_t(0x80 | ((c >> 12) & 0x3F));
            out[n++] = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
            out[n++] = std::uint8_t(0x80 | (c & 0x3F));
        }
    }
    return n;
}

} // namespace

void StorePassword(KeyRing& keys, QString& password)
{
    // Encoded straight into memory that stays out of core dumps, not into a QByteArray on the heap.
    platform::SecureBuffer utf8(3 * std::size_t(password.size()) + 1);
    const std::size_t length = EncodeUtf8(password, utf8.Data());
    WipeText(password);
    // The cipher keeps the legacy key bytes and the UTF-8 text the strong format derives its key from.
    keys.SetPassword(std::string_view(reinterpret_cast<const char*>(utf8.Data()), length));
}

} // namespace quillock
