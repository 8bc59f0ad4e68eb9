#pragma once
#include <QWidget>

// Status panel 2: the progress bar, painted from the left in dark blue over value percent of its
// width; nothing at 0 or below. The value is not clamped (the painter clips it).
class TProgPanel : public QWidget {
    Q_OBJECT
public:
    explicit TProgPanel(QWidget* parent = nullptr);
    void set_value(int v);
    int value() const { return value_; }
    // The painted width for a panel width and a value.
    static int fill_width(int panel_w, int v);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int value_ = 0;
};
