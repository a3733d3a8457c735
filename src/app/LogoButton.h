// The product's and the maker's logos of the banner, drawn in code.
#pragma once

#include "widgets/Pressable.h"

#include <QWidget>

namespace quillock {

// The product's logo is pressed like a button (assistive tools see one); the maker's only shows.
class LogoButton : public QWidget, public widgets::Pressable
{
    Q_OBJECT
public:
    enum class Kind { Product, Maker };
    explicit LogoButton(Kind kind, QWidget* parent = nullptr);

    void press() override;
    bool isHeldDown() const override { return m_down; }
    bool acceptsPress() const override { return m_kind == Kind::Product; }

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
