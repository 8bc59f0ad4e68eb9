/*
 * Turns the fields of a small dialog into one SELECT and hands it to the SQL search window. Each
 * time the program shows the dialog, the fields are emptied and the tables reloaded from TBMNG.
 * Combo items carry their key behind a ":" in the item data, and a horse's key sits in the hidden
 * e_bldno, which is emptied whenever the name changes. OK checks the input, finds the key of a
 * name that was typed but not picked, joins the conditions and runs the statement. All lookups
 * share the query dm->sq_gui, so each one closes it when done.
 */
#include "screens/guidlg.h"

#include "common/dblock.h"
#include "common/dm.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "screens/mdichild.h"
#include "screens/screenfit.h"
#include "screens/sqlwin.h"
#include "screens/tbname.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QValidator>

Tf_gui* f_gui = nullptr;

namespace {

// Widths are CP932 bytes, as the name column holds them.
class ByteLenValidator : public QValidator {
public:
    ByteLenValidator(int max, QObject* parent)
        : QValidator(parent)
        , max_(max)
    {
    }
    // Invalid makes the line edit refuse the keystroke. With a limit of 19, nine double-byte
    // characters (18 bytes) fit and a tenth is refused.
    State validate(QString& input, int&) const override
    {
        return cp932_width(input.toStdString()) <= max_ ? Acceptable : Invalid;
    }

private:
    int max_;
};

// Fixed pitch keeps the birth years of the pick list in one column, as the names before them are
// padded with blanks.
QFont fixed_font()
{
    QFont f;
    f.setFamilies({ "IPAGothic", "Noto Sans Mono CJK JP", "monospace" });
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

std::string text_of(const QComboBox* c)
{
    return c->currentText().toStdString();
}

// A list item shows only its name; the whole item text, with its key after the ":", is the item's
// data, so the key never shows in the box or its drop-down.
void add_keyed_item(QComboBox* c, const std::string& name, const std::string& item)
{
    c->addItem(QString::fromStdString(name), QString::fromStdString(item));
}

// With no current item the data is an invalid variant, which reads as an empty string; callers
// take that as nothing chosen.
std::string item_of(const QComboBox* c)
{
    return c->currentData().toString().toStdString();
}

// A list that keeps to its row count: styles that drop a non-editable list down as a menu show every
// item at once.
void keep_row_count(QComboBox* c, int rows)
{
    c->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    c->setMaxVisibleItems(rows);
}

// A date field: a click or focus beyond the typed digits puts the cursor just after them, so what is
// typed next continues the date instead of landing in the middle of the mask.
class DateEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // The base class places the cursor from the click first; only then can it be corrected.
        QLineEdit::mousePressEvent(e);
        keep_to_typed();
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        keep_to_typed();
    }

private:
    // With 202405 typed the field shows "2024/05/__": the last digit ends at 7, the slash is
    // skipped, and a click at 10 lands on 8. An empty field gives 0. A cursor among the typed
    // digits stays where it is, so they can be corrected.
    void keep_to_typed()
    {
        // Moving the cursor would drop the selection.
        if (hasSelectedText())
            return;
        const QString shown = displayText();
        int end = 0;
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i].isDigit())
                end = i + 1;
        if (cursorPosition() <= end)
            return;
        // past a slash: a cursor moved back onto one would land on the last digit
        while (end < shown.size() && shown[end] == QLatin1Char('/'))
            ++end;
        setCursorPosition(end);
    }
};

// A name from TBMNG as it is when it is a plain identifier (so the statement reads as the user knows
// it), otherwise as a quoted identifier: data in TBMNG never becomes SQL.
std::string table_ref(const std::string& name)
{
    // The ranges are spelled out in ASCII, so a name in Japanese counts as not plain. "HORSE"
    // passes as it is; "1AB", "A-B" and an empty name go through tbnm_ident.
    bool plain = !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    for (char c : name)
        plain = plain
            && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
    return plain ? name : tbnm_ident(name);
}

// Name and code: the constructor puts the code behind the ":" of the item, and bbtn_okClick cuts
// it out again for RCOURSECD.
const char* const courses[][2] = { { "札幌", "01" }, { "函館", "02" }, { "福島", "03" }, { "新潟", "04" },
    { "東京", "05" }, { "中山", "06" }, { "中京", "07" }, { "京都", "08" }, { "阪神", "09" }, { "小倉", "10" } };

} // namespace

std::string gui_table_item(const std::string& tbnmj, const std::string& tbnm)
{
    return tbnmj + std::string(30, ' ') + ":" + tbnm;
}

// "20190412" shows as [2019年生]; a shorter birth date gives whatever digits it has. lb_hsnmClick
// takes the item apart again, so the name width and the ":" must stay in step with it.
std::string gui_horse_item(const std::string& hsnm, const std::string& bthdt, const std::string& bldno)
{
    return fix_len_str(hsnm, 19) + "[" + bthdt.substr(0, std::min<size_t>(4, bthdt.size())) + "年生]"
        + std::string(30, ' ') + ":" + bldno;
}

Tf_gui::Tf_gui(QWidget* parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    f_gui = this;
    setWindowTitle(QString::fromUtf8("GUI検索"));
    setFixedSize(312, 213);

    // Label left, label width, field left and row height; the rows below stand 30 apart in a
    // window of fixed size.
    const int lx = 8, lw = 84, fx = 96, rh = 22;
    auto label = [&](const char* text, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(lx, y, lw, rh);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    label("テーブル：", 12);
    cb_tbnm = new QComboBox(this);
    cb_tbnm->setGeometry(fx, 12, 200, rh);
    keep_row_count(cb_tbnm, 10);
    cb_tbnm->setFont(fixed_font());
    // activated comes only from the user's choice, so resetting the index in FormShow does not
    // call the slot.
    connect(cb_tbnm, &QComboBox::activated, this, &Tf_gui::cb_tbnmSelect);

    label("馬名：", 42);
    cb_hsnm = new THsnmCombo(this);
    cb_hsnm->setGeometry(fx, 42, 200, rh);
    cb_hsnm->setEditable(true);
    cb_hsnm->setInsertPolicy(QComboBox::NoInsert);
    cb_hsnm->lineEdit()->setValidator(new ByteLenValidator(19, cb_hsnm));
    connect(cb_hsnm, &THsnmCombo::drop_down, this, &Tf_gui::cb_hsnmDropDown);
    // Also sent when code sets the text, which lb_hsnmClick and FormShow have to reckon with.
    connect(cb_hsnm, &QComboBox::editTextChanged, this, &Tf_gui::cb_hsnmChange);

    label("開催日：", 72);
    auto date_edit = [&](int x) {
        auto* e = new DateEdit(this);
        e->setGeometry(x, 72, 86, rh);
        // The mask's slashes remain in text() even when nothing is typed, so emptiness has to be
        // tested through date_text.
        e->setInputMask(QStringLiteral("9999/99/99;_"));
        return e;
    };
    me_sopdt = date_edit(fx);
    auto* tilde = new QLabel(QString::fromUtf8("～"), this);
    tilde->setGeometry(fx + 88, 72, 20, rh);
    tilde->setAlignment(Qt::AlignCenter);
    me_eopdt = date_edit(fx + 110);

    label("競馬場：", 102);
    cb_rcoursecd = new QComboBox(this);
    cb_rcoursecd->setGeometry(fx, 102, 70, rh); // narrow: only the name shows
    keep_row_count(cb_rcoursecd, 11);
    // The blank entry carries empty data and lets the user take a chosen course back; with the ten
    // courses it makes the eleven visible rows.
    cb_rcoursecd->addItem(QString(), QString());
    for (const auto& c : courses)
        add_keyed_item(cb_rcoursecd, c[0], std::string(c[0]) + std::string(14, ' ') + ":" + c[1]);
    connect(cb_rcoursecd, &QComboBox::activated, this, &Tf_gui::cb_rcoursecdSelect);

    label("レース番号：", 132);
    cb_rno = new QComboBox(this);
    cb_rno->setGeometry(fx, 132, 60, rh);
    cb_rno->setEditable(true);
    cb_rno->setInsertPolicy(QComboBox::NoInsert);
    cb_rno->setMaxVisibleItems(13);
    cb_rno->addItem(QString());
    for (int i = 1; i <= 12; ++i)
        cb_rno->addItem(QString::fromStdString(zero_pad(i, 2)));

    e_bldno = new QLineEdit(this);
    e_bldno->setVisible(false);
    // A child of the dialog rather than a popup: cb_hsnmDropDown places it over the fields, and
    // FormClick hides it.
    lb_hsnm = new QListWidget(this);
    lb_hsnm->setFont(fixed_font());
    lb_hsnm->setVisible(false);
    connect(lb_hsnm, &QListWidget::itemClicked, this, &Tf_gui::lb_hsnmClick);

    p_bottom = new QWidget(this);
    p_bottom->setGeometry(0, 170, 312, 43);
    bbtn_ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), p_bottom);
    bbtn_ok->setGeometry(130, 8, 84, 26);
    // With autoDefault off on both buttons, Enter in a field does not press either of them.
    bbtn_ok->setAutoDefault(false);
    bbtn_cancel = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogCancelButton), QString::fromUtf8("キャンセル"), p_bottom);
    bbtn_cancel->setGeometry(220, 8, 84, 26);
    bbtn_cancel->setAutoDefault(false);
    connect(bbtn_ok, &QPushButton::clicked, this, &Tf_gui::bbtn_okClick);
    connect(bbtn_cancel, &QPushButton::clicked, this, &Tf_gui::bbtn_cancelClick);
    fit_to_screen(this);
}

Tf_gui::~Tf_gui()
{
    if (f_gui == this)
        f_gui = nullptr;
}

// "2024/05/" gives "202405", and the bare slashes of an untouched field give an empty string.
std::string Tf_gui::date_text(const QLineEdit* e)
{
    std::string s;
    for (QChar c : e->text())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            s += (char)c.unicode();
    return s;
}

void Tf_gui::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore from minimised, and must
    // not wipe what the user has entered.
    if (!e->spontaneous())
        FormShow();
}

void Tf_gui::mousePressEvent(QMouseEvent* e)
{
    QDialog::mousePressEvent(e);
    FormClick();
}

void Tf_gui::FormShow()
{
    cb_tbnm->clear();
    cb_hsnm->setEditText(QString());
    // Needed besides the line for the name: if the name was already empty, no change is signalled
    // and cb_hsnmChange does not run.
    e_bldno->clear();
    me_sopdt->clear();
    me_eopdt->clear();
    cb_rcoursecd->setCurrentIndex(-1);
    cb_rno->setCurrentIndex(-1);
    // Typed text need not match an item, so it is emptied apart from the index.
    cb_rno->setEditText(QString());
    lb_hsnm->hide();
    fb::Query& q = dm->sq_gui;
    if (open_sql(q, "SELECT * FROM TBMNG WHERE TBNO<='99-99' ORDER BY TBNO")) {
        while (!q.eof()) {
            const std::string tbnmj = q.field_str("TBNMJ");
            add_keyed_item(cb_tbnm, tbnmj, gui_table_item(tbnmj, q.field_str("TBNM")));
            DbLockGuard lock;
            q.next();
        }
    }
    q.close();
    // Filling an empty combo box selects its first item; -1 undoes that, so the user has to choose
    // a table.
    cb_tbnm->setCurrentIndex(-1);
    cb_tbnm->setFocus();
}

void Tf_gui::FormClick()
{
    lb_hsnm->hide();
}

void Tf_gui::cb_tbnmSelect()
{
}

void Tf_gui::cb_rcoursecdSelect()
{
}

void Tf_gui::cb_hsnmDropDown()
{
    const std::string name = text_of(cb_hsnm);
    // An empty name would make the pattern '%%', which matches every name.
    if (name.empty())
        return;
    if (lb_hsnm->isVisible()) {
        lb_hsnm->hide();
        cb_hsnm->setFocus();
        return;
    }
    // Just under the box in the dialog's coordinates: from y 64, 110 high, down to 174. That
    // reaches over the lower fields and the button panel at 170, hence the raise() further down.
    lb_hsnm->setGeometry(cb_hsnm->x(), cb_hsnm->y() + cb_hsnm->height(), cb_hsnm->width(), 5 * cb_hsnm->height());
    lb_hsnm->clear();
    lb_hsnm->addItem(QString());
    fb::Query& q = dm->sq_gui;
    // The typed text is inside one literal, apostrophes doubled, so it can never change the statement.
    if (open_sql(
            q, "SELECT BLDNO,BTHDT,HSNM FROM HORSE WHERE HSNM LIKE " + sql_str("%" + name + "%") + " ORDER BY HSNM")) {
        while (!q.eof()) {
            lb_hsnm->addItem(QString::fromStdString(
                gui_horse_item(q.field_str("HSNM"), q.field_str("BTHDT"), q.field_str("BLDNO"))));
            DbLockGuard lock;
            q.next();
        }
    }
    q.close();
    lb_hsnm->raise();
    lb_hsnm->show();
    lb_hsnm->setFocus();
}

void Tf_gui::cb_hsnmChange()
{
    // The key must not outlive the name it belongs to; bbtn_okClick looks up a new one when this
    // is empty.
    e_bldno->clear();
}

void Tf_gui::lb_hsnmClick()
{
    QListWidgetItem* it = lb_hsnm->currentItem();
    // A click with Ctrl held can deselect the row; then nothing is taken over and the list just
    // closes.
    if (it && it->isSelected()) {
        const std::string item = it->text().toStdString();
        // The name first: its change empties e_bldno.
        cb_hsnm->setEditText(QString::fromStdString(rtrim_sp(fix_len_str(left_of_delim(item, ":"), 18))));
        e_bldno->setText(QString::fromStdString(right_of_delim(item, ":", 10)));
    }
    lb_hsnm->hide();
    me_sopdt->setFocus();
}

void Tf_gui::bbtn_okClick()
{
    const std::string table = right_of_delim(item_of(cb_tbnm), ":", 20);
    if (table.empty()) {
        msg_box("検索するテーブルを選択してください。");
        return;
    }
    const std::string name = text_of(cb_hsnm);
    const std::string sop = date_text(me_sopdt), eop = date_text(me_eopdt);
    const std::string course = item_of(cb_rcoursecd), rno = text_of(cb_rno);
    if (name.empty() && sop.empty() && eop.empty() && course.empty() && rno.empty()) {
        msg_box("検索条件を入力してください。");
        return;
    }
    // A name without a key was typed, not picked. Exactly one horse of that name supplies the key;
    // with several, the user has to pick from the list.
    if (!name.empty() && e_bldno->text().isEmpty()) {
        fb::Query& q = dm->sq_gui;
        std::vector<std::string> found;
        if (open_sql(q, "SELECT BLDNO FROM HORSE WHERE HSNM=" + sql_str(name))) {
            while (!q.eof()) {
                found.push_back(q.field_str("BLDNO"));
                DbLockGuard lock;
                q.next();
            }
        }
        // Closed before any message box or return below.
        q.close();
        if (found.empty()) {
            msg_box("入力された馬名は登録されていません。");
            return;
        }
        if (found.size() > 1) {
            msg_box("入力された馬名は複数登録されています。\nコンボボックスより選択してください。");
            return;
        }
        e_bldno->setText(QString::fromStdString(found.front()));
    }

    std::string cond;
    // Puts " AND " before every condition but the first.
    auto add = [&](const std::string& c) { cond += (cond.empty() ? "" : " AND ") + c; };
    const std::string bldno = e_bldno->text().toStdString();
    if (!bldno.empty())
        add("BLDNO=" + sql_str(bldno));
    // A start date alone means that one day. 20240501 with an end of 20240531 gives OPDT>= the
    // first and OPDT<= the second; an end alone sets only the upper bound.
    if (!sop.empty())
        add((eop.empty() ? "OPDT=" : "OPDT>=") + sql_str(sop));
    if (!eop.empty())
        add("OPDT<=" + sql_str(eop));
    if (!course.empty())
        add("RCOURSECD=" + sql_str(right_of_delim(course, ":", 2)));
    if (!rno.empty())
        add("RNO=" + sql_str(rno));
    const std::string stmt = "SELECT * FROM " + table_ref(table) + " WHERE " + cond;

    if (!f_sql) {
        // The lines below use f_sql, not w, and so rely on the constructor of Tf_sql having set
        // it.
        auto* w = new Tf_sql;
        if (mdi)
            mdi->addSubWindow(w); // the form's own place and size, not the stored one
    }
    if (mdi)
        mdi_child_show(mdi, f_sql);
    else
        f_sql->show();
    // The text is put in before run_sql is called. The dialog is not closed here, so the search
    // can be altered and run again.
    f_sql->m_sql->setPlainText(QString::fromStdString(stmt));
    f_sql->run_sql();
}

void Tf_gui::bbtn_cancelClick()
{
    // Without WA_DeleteOnClose this only hides the dialog; the next show empties it through
    // FormShow.
    close();
}
