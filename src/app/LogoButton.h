// The product's and the maker's logos of the banner, drawn in code.
#pragma once

#include <QWidget>

namespace quillock {

class LogoButton : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Product, Maker };
    explicit LogoButton(Kind kind, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Kind m_kind;
    bool m_down = false;
};

} // namespace quillock
