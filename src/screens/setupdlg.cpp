/*
 * Asks for a start date as eight typed digits and keeps it in the shared settings as a
 * 14-character time stamp. Showing the dialog fills the field from the settings, and OK writes the
 * flag and the stamp in one edit before it accepts. Cancel only rejects, so the settings stay as
 * they were. A typed 20240115 is stored as 20240115000000 and comes back as 20240115 at the next
 * opening.
 */
#include "screens/setupdlg.h"

#include "common/settings.h"
#include "screens/cfglists.h"
#include "screens/screenfit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

Tf_setup* f_setup = nullptr;

// Everything but Accepted becomes 2, so closing the window by its title bar counts as Cancel.
int modal_result(int exec_result)
{
    return exec_result == QDialog::Accepted ? 1 : 2;
}

Tf_setup::Tf_setup(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QString::fromUtf8("セットアップ"));
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(u("セットアップするデータの要求開始日を入力してください。"), this));

    auto* date_l = new QHBoxLayout;
    date_l->addWidget(new QLabel(u("要求開始日："), this));
    e_setup_from_dttm = new QLineEdit(this);
    QFont fixed = fixed_jp_font();
    e_setup_from_dttm->setFont(fixed);
    e_setup_from_dttm->setMaxLength(8);
    // Nine digits' width for eight characters, plus 12 pixels, leaves room for the text cursor and
    // the field's frame.
    e_setup_from_dttm->setFixedWidth(QFontMetrics(fixed).horizontalAdvance(QStringLiteral("000000000")) + 12);
    date_l->addWidget(e_setup_from_dttm);
    date_l->addWidget(new QLabel(u("（年月日を8桁で続けて入力）"), this));
    date_l->addStretch(1);
    l->addLayout(date_l);

    l->addWidget(new QLabel(u("※過去のデータは、1986年以降のものから取得できます。"), this));
    const char* notice[] = {
        "データセットアップは、通常かなりの時間を必要とします。",
        "セットアップするデータ量やコンピュータの処理能力などに",
        "よりますが、丸1日ほどの時間を想定しておいてください。",
        "セットアップを中断することもできますが、中断した続きから",
        "再セットアップを行うことはできません。再セットアップは、",
        "はじめからのやり直しになります。",
    };
    for (const char* line : notice)
        l->addWidget(new QLabel(u(line), this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bbtn_ok = new QPushButton(QStringLiteral("OK"), this);
    bbtn_ok->setDefault(true);
    bbtn_cancel = new QPushButton(u("キャンセル"), this);
    buttons->addWidget(bbtn_ok);
    buttons->addWidget(bbtn_cancel);
    l->addLayout(buttons);

    // The client area is 312 x 213 where the texts fit; a larger system font gets what it needs.
    QSize want = l->sizeHint().expandedTo(QSize(312, 213));
    // A fixed size makes the dialog non-resizable, so it has to be set before fit_to_screen: such
    // a window is only moved, not cut.
    setFixedSize(want);

    connect(bbtn_ok, &QPushButton::clicked, this, &Tf_setup::bbtn_okClick);
    connect(bbtn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    fit_to_screen(this);
}

void Tf_setup::showEvent(QShowEvent* e)
{
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; refilling the field then would discard what the user has typed.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

void Tf_setup::FormShow()
{
    // The date part of the stored time stamp.
    e_setup_from_dttm->setText(QString::fromStdString(settings_snapshot().setup_from_dttm).left(8));
}

void Tf_setup::bbtn_okClick()
{
    // Taken as typed: the set-up pass gets the text with the time of day appended.
    std::string ts = e_setup_from_dttm->text().toStdString() + "000000";
    settings_edit([&](TSettings& s) {
        s.setup_f = 1;
        s.setup_from_dttm = ts;
    });
    accept();
}
