#include "dialogs/Ask.h"

#include "quillock/Identity.h"
#include "widgets/PictureButton.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace quillock {

using widgets::PictureButton;

TAsk::TAsk(QuestionState& state, QWidget* parent)
    : CaptionedDialog(QString::fromLatin1(identity::Caption) + QLatin1Char(' '), QSize(ClientWidth, ClientHeight),
                      QStringLiteral("wiaTile3"), parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("Ask"));

    // One line sized to its text; what passes the right edge is clipped by the client area.
    Label1 = new QLabel(clientArea());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(false);
    Label1->setFont(DialogFont(true));
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(pal);
    Label1->move(8, 16);

    struct ButtonDesign
    {
        PictureButton** button;
        const char* name;
        PictureButton::Picture picture;
        QRect place;
        void (TAsk::*handler)();
    };
    const ButtonDesign buttons[] = {
        { &ButOk, "ButOk", PictureButton::Picture::Yes, { 32, 64, 113, 49 }, &TAsk::ButOKClick },
        { &ButNo, "ButNo", PictureButton::Picture::No, { 144, 64, 105, 49 }, &TAsk::ButNoClick },
        { &CancelBtn, "CancelBtn", PictureButton::Picture::Cancel, { 248, 64, 105, 49 }, &TAsk::CancelBtnClick },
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
    setTabOrder(ButOk, ButNo);
    setTabOrder(ButNo, CancelBtn);
    // The box itself holds the focus when it opens, so no key answers before a button is chosen by Tab.
    setFocusPolicy(Qt::StrongFocus);
}

void TAsk::FormActivate()
{
    setFocus(Qt::OtherFocusReason);
    Label1->setText(m_state.QuestionText);
    Label1->resize(Label1->sizeHint());
    m_state.QuestionAnswer = 0;
}

void TAsk::ButOKClick()
{
    m_state.QuestionAnswer = 1;
    close();
}

void TAsk::ButNoClick()
{
    m_state.QuestionAnswer = 2;
    close();
}

void TAsk::CancelBtnClick()
{
    m_state.QuestionAnswer = 0;
    close();
}

void TAsk::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
    CaptionedDialog::changeEvent(event);
}

void TAsk::showEvent(QShowEvent* event)
{
    // Without a window manager a shown window need not become active; the question shows all the same.
    FormActivate();
    CaptionedDialog::showEvent(event);
}

int AskQuestion(const QString& question, QWidget* parent)
{
    QuestionState state;
    state.QuestionText = question.left(QuestionMaxLength);
    if (!state.QuestionText.isEmpty() && state.QuestionText.back().isHighSurrogate())
        state.QuestionText.chop(1); // never half a character
    // Held by a guard: the owner may go away while the question is open.
    QPointer<TAsk> dialog = new TAsk(state, parent);
    dialog->exec();
    delete dialog.data();
    return state.QuestionAnswer;
}

} // namespace quillock
