/*
 * Lets the user edit a list of program paths kept in a text file. Showing the dialog fills the
 * list widget through tb_list_read, and OK writes its rows back through tb_list_bytes. Adding and
 * deleting change the widget alone, so Cancel leaves the file as it was and the next show discards
 * the edits.
 */
#include "screens/toolbardlg.h"

#include "common/appstate.h"
#include "common/msgbox.h"
#include "screens/screenfit.h"
#include "screens/screenutil.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QVBoxLayout>

Tf_toolbar* f_toolbar = nullptr;

QString tb_list_path()
{
    return QString::fromStdString(app_dir + "QMARK_TB.DAT");
}

QStringList tb_list_read(const QString& path)
{
    QStringList out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QByteArray bytes = f.readAll();
    // A leading UTF-8 byte order mark is no part of the first path.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            out << line;
            line.clear();
            // The LF of a CR LF is skipped with its CR, otherwise each such line end would add an
            // empty entry. "a", CR LF, "b" gives two lines; two LFs in a row do give an empty line
            // between.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line break after it.
    if (!line.isEmpty())
        out << line;
    return out;
}

QByteArray tb_list_bytes(const QStringList& items)
{
    QByteArray out;
    // The last item is ended as well, so tb_list_read gives the same list back: "/a" and "/b" make
    // 8 bytes and read as two lines.
    for (const QString& s : items)
        out += s.toUtf8() + "\r\n";
    return out;
}

Tf_toolbar::Tf_toolbar(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QString::fromUtf8("ツールバー"));
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    auto* l = new QHBoxLayout(this);

    lb_toolbar = new QListWidget(this);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamilies({ "IPAGothic", "Noto Sans Mono CJK JP", fixed.family() });
    fixed.setFixedPitch(true);
    lb_toolbar->setFont(fixed);
    lb_toolbar->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lb_toolbar->setSelectionMode(QAbstractItemView::SingleSelection);
    l->addWidget(lb_toolbar, 1);

    auto* buttons = new QVBoxLayout;
    bbtn_add = new QPushButton(u("追加"), this);
    bbtn_del = new QPushButton(u("削除"), this);
    bbtn_ok = new QPushButton(QStringLiteral("OK"), this);
    bbtn_cancel = new QPushButton(u("キャンセル"), this);
    // Buttons in a QDialog are auto-default unless told otherwise; with this off, Enter presses
    // none of them.
    for (QPushButton* b : { bbtn_add, bbtn_del, bbtn_ok, bbtn_cancel })
        b->setAutoDefault(false);
    buttons->addWidget(bbtn_add);
    buttons->addWidget(bbtn_del);
    buttons->addStretch(1);
    buttons->addWidget(bbtn_ok);
    buttons->addWidget(bbtn_cancel);
    l->addLayout(buttons);

    // The client area is 312 x 213; a larger system font gets what it needs.
    setFixedSize(l->sizeHint().expandedTo(QSize(312, 213)));

    od_file = new QFileDialog(this);
    fit_to_screen(od_file);
    od_file->setOption(QFileDialog::DontUseNativeDialog);
    od_file->setAcceptMode(QFileDialog::AcceptOpen);
    od_file->setFileMode(QFileDialog::ExistingFile);
    // Programs here carry no ".EXE": all files come first, and no suffix is added to a typed name.
    od_file->setNameFilters({ u("すべてのファイル (*)"), u("アプリケーション (*.EXE *.exe)") });

    connect(bbtn_add, &QPushButton::clicked, this, &Tf_toolbar::bbtn_addClick);
    connect(bbtn_del, &QPushButton::clicked, this, &Tf_toolbar::bbtn_delClick);
    connect(bbtn_ok, &QPushButton::clicked, this, &Tf_toolbar::bbtn_okClick);
    connect(bbtn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    fit_to_screen(this);
}

Tf_toolbar::~Tf_toolbar()
{
    // Only the registered dialog clears the pointer.
    if (f_toolbar == this)
        f_toolbar = nullptr;
}

void Tf_toolbar::showEvent(QShowEvent* e)
{
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Reloading then would throw away edits not yet saved.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

void Tf_toolbar::FormShow()
{
    // The dialog is shown many times, so old rows go before the file's lines are added.
    lb_toolbar->clear();
    lb_toolbar->addItems(tb_list_read(tb_list_path()));
}

QStringList Tf_toolbar::items() const
{
    QStringList out;
    for (int i = 0; i < lb_toolbar->count(); ++i)
        out << lb_toolbar->item(i)->text();
    return out;
}

void Tf_toolbar::bbtn_addClick()
{
    if (od_file->exec() != QDialog::Accepted)
        return;
    const QStringList files = od_file->selectedFiles();
    if (files.isEmpty())
        return;
    const QString path = QFileInfo(files.first()).absoluteFilePath();
    // A line break in a name would turn one entry into two in the file.
    if (path.contains('\n') || path.contains('\r'))
        return;
    // Nothing looks for an equal entry, so the same program can be listed twice.
    lb_toolbar->addItem(path);
}

void Tf_toolbar::bbtn_delClick()
{
    QListWidgetItem* it = lb_toolbar->currentItem();
    // A current row need not be selected, so both are checked before a row is named for deletion.
    if (!it || !it->isSelected()) {
        msg_box("削除する行を選択してください。");
        return;
    }
    // Any answer but 1 keeps the row.
    if (msg_box(it->text().toStdString() + "をツールバーから削除します。\nよろしいですか？") != 1)
        return;
    // takeItem hands the item over to the caller, which must delete it.
    delete lb_toolbar->takeItem(lb_toolbar->row(it));
}

void Tf_toolbar::bbtn_okClick()
{
    // Written whole or not at all: a failed write keeps the previous list.
    QSaveFile f(tb_list_path());
    const QByteArray bytes = tb_list_bytes(items());
    // The steps run in this order and stop at the first failure. The new content replaces the file
    // only at commit; until then it is in a temporary file, which QSaveFile discards if commit is
    // not reached. After an error the dialog stays open with its edits, so OK can be tried again.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        show_error_display((tb_list_path() + "\n" + f.errorString()).toStdString());
        return;
    }
    msg_box(std::string("ツールバーの設定は、次回") + app_title + "起動時に有効になります。");
    accept();
}
