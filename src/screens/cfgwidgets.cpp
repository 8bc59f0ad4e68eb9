// Small widget helpers of the settings dialog.
#include "screens/cfgdlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Keeps a line edit lying over a gap of blanks in a check box's label. The prefix has to be the
// label text before the gap, because its width decides where the edit starts. The box is the
// filter's parent, so the filter goes when the box does.
class OverlayFilter : public QObject {
public:
    OverlayFilter(QCheckBox* box, QLineEdit* edit, QString prefix, QString blanks)
        : QObject(box)
        , box_(box)
        , edit_(edit)
        , prefix_(std::move(prefix))
        , blanks_(std::move(blanks))
    {
        box->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == box_) {
            switch (e->type()) {
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::Show:
            case QEvent::FontChange:
            case QEvent::StyleChange:
                place();
                break;
            default:
                break;
            }
        }
        // The base filter returns false, so the box still handles the event itself.
        return QObject::eventFilter(o, e);
    }

private:
    void place()
    {
        QStyleOptionButton opt;
        opt.initFrom(box_);
        opt.text = box_->text();
        QRect contents = box_->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box_);
        QFontMetrics fm(box_->font());
        // Coordinates are the box's own, as the edit is its child: contents starting at 20 and a
        // prefix 60 wide put the edit at 80.
        int x = contents.left() + fm.horizontalAdvance(prefix_);
        int w = fm.horizontalAdvance(blanks_);
        // The edit never grows taller than the box. A hint of 22 in a box 30 high is centred at y
        // 4; a hint of 30 in a box of 24 is cut to 24 at y 0.
        int h = std::min(box_->height(), edit_->sizeHint().height());
        edit_->setGeometry(x, (box_->height() - h) / 2, w, h);
        edit_->raise();
    }

    QCheckBox* box_;
    QLineEdit* edit_;
    QString prefix_, blanks_;
};

// The tallest page shown whole: with the tab bar, the buttons, a title bar and a task bar the dialog
// still fits a screen 768 pixels high. A taller page scrolls.
constexpr int page_max_height = 560;

class PageArea : public QScrollArea {
public:
    explicit PageArea(QWidget* page)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(page);
    }
    QSize sizeHint() const override
    {
        QSize s = widget()->sizeHint();
        if (s.height() > page_max_height) {
            // A page hinting 700 gets 560. If its minimum is 500 it shrinks to fit; if 600, it
            // scrolls and the bar's width is added.
            s.setHeight(page_max_height);
            // a page that cannot shrink to that height scrolls
            if (widget()->minimumSizeHint().height() > page_max_height)
                s.rwidth() += verticalScrollBar()->sizeHint().width();
        }
        return s;
    }
};

} // namespace

QWidget* cfg_page_area(QWidget* page)
{
    return new PageArea(page);
}

void cfg_overlay_edit(QCheckBox* box, QLineEdit* edit, const QString& prefix, const QString& blanks)
{
    edit->setParent(box);
    new OverlayFilter(box, edit, prefix, blanks);
}

void cfg_set_limited(QLineEdit* edit, int max_chars, const QString& text)
{
    // The limit goes first because setText cuts to it. A stored text of 6 characters with a
    // maximum of 4 raises the limit to 6, so nothing is lost.
    edit->setMaxLength(std::max<int>(max_chars, text.size()));
    edit->setText(text);
}
