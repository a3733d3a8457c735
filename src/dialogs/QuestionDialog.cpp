#include "dialogs/QuestionDialog.h"

#include "quillock/Identity.h"
#include "widgets/PictureButton.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

namespace quillock {

using widgets::PictureButton;

namespace {

constexpr int LabelLeft = 8;
constexpr int LabelTop = 16;
constexpr int ButtonsTop = 64;

// Lays text out in lines of the given width, breaking between words where it can and inside a word (a long
// file name) where it must; gives the height the lines take.
int LayOut(QTextLayout& layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return qCeil(y);
}

// The question's label: one line as designed, or, once given a width to wrap at, as many lines as the text
// needs, every word of it shown.
class QuestionLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // 0: one line, sized to the text.
    void setWrapWidth(int width)
    {
        m_wrapWidth = width;
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return m_wrapWidth > 0 || QLabel::hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        if (m_wrapWidth <= 0)
            return QLabel::heightForWidth(width);
        QTextLayout layout(text(), font());
        return LayOut(layout, width);
    }
    QSize sizeHint() const override
    {
        return m_wrapWidth > 0 ? QSize(m_wrapWidth, heightForWidth(m_wrapWidth)) : QLabel::sizeHint();
    }
    QSize minimumSizeHint() const override { return m_wrapWidth > 0 ? sizeHint() : QLabel::minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (m_wrapWidth <= 0) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        QTextLayout layout(text(), font());
        LayOut(layout, width());
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    int m_wrapWidth = 0;
};

} // namespace

QuestionDialog::QuestionDialog(QuestionState& state, QWidget* parent)
    : CaptionedDialog(QString::fromLatin1(identity::Caption) + QLatin1Char(' '), QSize(ClientWidth, ClientHeight),
                      QStringLiteral("wiaTile3"), parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("Ask"));

    // One line sized to its text where it fits; a longer question is wrapped (OnActivated).
    questionLabel = new QuestionLabel(clientArea());
    questionLabel->setObjectName(QStringLiteral("Label1"));
    questionLabel->setTextFormat(Qt::PlainText);
    questionLabel->setWordWrap(false);
    questionLabel->setFont(DialogFont(true));
    QPalette pal = questionLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    questionLabel->setPalette(pal);
    questionLabel->move(LabelLeft, LabelTop);

    struct ButtonDesign
    {
        PictureButton** button;
        const char* name;
        PictureButton::Picture picture;
        QRect place;
        void (QuestionDialog::*handler)();
    };
    const ButtonDesign buttons[] = {
        { &yesButton,
          "ButOk",
          PictureButton::Picture::Yes,
          { 32, ButtonsTop, 113, 49 },
          &QuestionDialog::OnYesPressed },
        { &noButton, "ButNo", PictureButton::Picture::No, { 144, ButtonsTop, 105, 49 }, &QuestionDialog::OnNoPressed },
        { &cancelButton,
          "CancelBtn",
          PictureButton::Picture::Cancel,
          { 248, ButtonsTop, 105, 49 },
          &QuestionDialog::OnCancelPressed },
    };
    for (const ButtonDesign& d : buttons) {
        auto* b = new PictureButton(d.picture, clientArea());
        b->setObjectName(QString::fromLatin1(d.name));
        b->setGeometry(d.place);
        // Reached by Tab and answered with Space; Return stays inert, as the whole box keeps it.
        b->setReturnInert(true);
        connect(b, &PictureButton::clicked, this, d.handler);
        *d.button = b;
    }
    setTabOrder(yesButton, noButton);
    setTabOrder(noButton, cancelButton);
    // The box itself holds the focus when it opens, so no key answers before a button is chosen by Tab.
    setFocusPolicy(Qt::StrongFocus);
}

void QuestionDialog::OnActivated()
{
    setFocus(Qt::OtherFocusReason);
    auto* label = static_cast<QuestionLabel*>(questionLabel);
    label->setText(m_state.QuestionText);
    // A question that fits keeps the designed box. A longer one is wrapped inside the box's margins, and the
    // box grows by the lines it adds, its buttons moving down with them, so that every question is read whole.
    label->setWrapWidth(0);
    const int oneLine = label->sizeHint().height();
    const int room = ClientWidth - 2 * LabelLeft;
    if (label->sizeHint().width() > room)
        label->setWrapWidth(room);
    label->resize(label->sizeHint());
    const int grown = std::max(0, label->height() - oneLine);
    // Moved by the change alone: a button the user dragged keeps its place relative to the others.
    for (PictureButton* button : { yesButton, noButton, cancelButton })
        button->move(button->x(), button->y() + grown - m_grown);
    m_grown = grown;
    setClientHeight(ClientHeight + grown);
    m_state.QuestionAnswer = 0;
}

void QuestionDialog::OnYesPressed()
{
    m_state.QuestionAnswer = 1;
    close();
}

void QuestionDialog::OnNoPressed()
{
    m_state.QuestionAnswer = 2;
    close();
}

void QuestionDialog::OnCancelPressed()
{
    m_state.QuestionAnswer = 0;
    close();
}

void QuestionDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        OnActivated();
    CaptionedDialog::changeEvent(event);
}

void QuestionDialog::showEvent(QShowEvent* event)
{
    // Without a window manager a shown window need not become active; the question shows all the same.
    OnActivated();
    CaptionedDialog::showEvent(event);
}

int AskQuestion(const QString& question, QWidget* parent)
{
    QuestionState state;
    state.QuestionText = question.left(QuestionMaxLength);
    if (!state.QuestionText.isEmpty() && state.QuestionText.back().isHighSurrogate())
        state.QuestionText.chop(1); // never half a character
    // Held by a guard: the owner may go away while the question is open.
    QPointer<QuestionDialog> dialog = new QuestionDialog(state, parent);
    dialog->exec();
    delete dialog.data();
    return state.QuestionAnswer;
}

} // namespace quillock
