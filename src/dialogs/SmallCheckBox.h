// A check box drawn as the old desktop drew it: a white square with a sunken edge and a black tick,
// whatever its size. The styles' own indicators do not fit a 12-pixel box.
#pragma once

#include <QCheckBox>

namespace quillock {

class SmallCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit SmallCheckBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace quillock
