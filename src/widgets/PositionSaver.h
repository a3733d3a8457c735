#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace quillock::widgets {

// Remembers a window's place (not its size) between runs, under the window's object name in the
// program's settings, as decimal text values "Left" and "Top".
class PositionSaver : public QObject
{
    Q_OBJECT
public:
    explicit PositionSaver(QWidget* window);

    void Restore();
    void Save();

    // The last place the window had in its normal state.
    QPoint NormalPosition() const { return m_normalPos; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QPoint m_normalPos;
};

} // namespace quillock::widgets
