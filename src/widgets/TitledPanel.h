#pragma once

#include <QFrame>

class QLabel;

namespace quillock::widgets {

// A panel with a title strip on top ("Viewer", "Secure Viewer"); content() is the area below it.
class TitledPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int TitleHeight = 18;

    explicit TitledPanel(const QString& title, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    void setTitle(const QString& title);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_title;
    QWidget* m_content;
};

} // namespace quillock::widgets
