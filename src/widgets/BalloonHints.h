#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QApplication;
class QWidget;

namespace quillock::widgets {

class BalloonPopup;

// Application-wide hints in a balloon of ours: a pale yellow rounded rectangle with a tail towards the
// pointer. Takes over the tooltip event; hides on leave, mouse press, key press or after a while.
class BalloonHints : public QObject
{
    Q_OBJECT
public:
    static constexpr int HideAfterMs = 5000;

    static void Install(QApplication* app);
    ~BalloonHints() override;
    static BalloonHints* Instance();

    // The balloon currently shown (nullptr when none), and its text.
    QWidget* Balloon() const;
    QString ShownText() const;
    bool IsShowing() const;

    void ShowHint(const QString& text, const QPoint& globalPos, QWidget* owner);
    void HideHint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BalloonHints(QObject* parent);

    BalloonPopup* m_popup = nullptr;
    QPointer<QWidget> m_owner;
    QTimer m_hideTimer;
};

} // namespace quillock::widgets
