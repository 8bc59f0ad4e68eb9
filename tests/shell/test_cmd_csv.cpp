#include "common/appstate.h"
#include "common/clientdataset.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "screens/guidlg.h"
#include "screens/sqlpreview.h"
#include "screens/sqlreport.h"
#include "screens/sqlwin.h"
#include "shell/mainwindow.h"
#include "shell/sqloutput.h"
#include "shell/startup.h"
#include "support/dmfixture.h"
#include "support/uiwait.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <map>
#include <mutex>

namespace {

const std::string prn_hint = "SQL検索画面を表示してください。\nSQL検索の結果を印刷できます。";
const std::string exp_hint
    = "SQL検索画面を表示してください。\nエクスポートは、SQL検索の結果をCSVファイルとして出力します。";
const std::string exp_done = "エクスポートは終了しました。";
const std::string busy
    = "ただいまエクスポートまたは印刷の処理中です。\n処理が終了するまで、もうしばらくお待ちください。";
const std::string imp_ask
    = "インポートを開始します。\nインポート先のデータは、はじめに全件削除され、その後インポート指定ファイルのデー"
      "タがインポートされます。\nよろしいですか？";
const std::string imp_done
    = "インポートは終了しました。\nインポートが正常に行われたかどうかは、データベース状況やSQL検索にてご確認ください。";

class CsvCommands : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (HasFatalFailure())
            return;
        set_retry_pause_ms(1);
        saved = settings_snapshot();
        saved_app_dir = app_dir;
        app_dir = tmp.path().toStdString() + "/";
        for (const char* d : { "Export", "Import", "SQL/History" })
            QDir().mkpath(tmp.path() + "/" + d);
        w = new Tf_main;
        w->tm_main.stop();
        w->resize(800, 600);
        w->show();
        set_msg_presenter([this](const std::string& t, MsgKind k) {
            std::lock_guard<std::mutex> lk(mtx);
            boxes.push_back(t);
            return k == MsgKind::Question ? answer : 1;
        });
    }
    void TearDown() override
    {
        delete w; // with its report and dialogs
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settings_edit([this](TSettings& s) { s = saved; });
        app_dir = saved_app_dir;
        DmFixture::TearDown();
    }

    // Runs f on the next modal window that opens (a file dialog, the preview), once.
    void on_modal(std::function<void(QWidget*)> f)
    {
        auto* t = new QTimer(w);
        t->setInterval(10);
        QObject::connect(t, &QTimer::timeout, t, [t, f] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                t->stop();
                t->deleteLater();
                f(m);
            }
        });
        t->start();
    }
    // Answers the next file dialog with a file (cancels it with an empty name) and notes its folder.
    void choose(const QString& file)
    {
        on_modal([this, file](QWidget* m) {
            auto* d = qobject_cast<QFileDialog*>(m);
            ASSERT_TRUE(d);
            dialog_dir = d->directory().absolutePath();
            if (file.isEmpty()) {
                d->reject();
                return;
            }
            d->selectFile(file);
            // A name box with the focus ignores selectFile (the dialog was open before): type it there.
            if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(file);
            static_cast<QDialog*>(d)->accept(); // the file dialog's own accept checks the name
            if (d->isVisible()) {
                ADD_FAILURE() << "the file dialog refused " << file.toStdString();
                d->reject();
            }
        });
    }
    // Calls act from a timer at the first step of the next export or print, while acted is false.
    QTimer* at_output_step(bool& acted, std::function<void()> act)
    {
        auto* t = new QTimer(w);
        t->setInterval(0);
        QObject::connect(t, &QTimer::timeout, t, [&acted, act] {
            if (acted || !sql_output_running())
                return;
            acted = true;
            act();
        });
        t->start();
        return t;
    }
    void open_sql_window(const char* select)
    {
        w->mi_sqlClick();
        ASSERT_TRUE(f_sql);
        f_sql->m_sql->setPlainText(select);
        f_sql->run_sql();
    }

    TSettings saved;
    std::string saved_app_dir;
    Tf_main* w = nullptr;
    std::mutex mtx;
    int answer = 2;
    QString dialog_dir;
};

TEST_F(CsvCommands, CommandsAreEnabled)
{
    for (QAction* a : { w->mi_prn, w->tb_prn, w->mi_export, w->tb_export, w->mi_import, w->mi_gui, w->tb_gui })
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(CsvCommands, PrintAndExportOnlyWhileTheSqlWindowIsActive)
{
    w->mi_prnClick();
    w->mi_exportClick();
    EXPECT_EQ(boxes, (std::vector<std::string> { prn_hint, exp_hint }));

    open_sql_window("SELECT RECNO FROM DBMNG");
    auto* other = w->mdi->addSubWindow(new QWidget);
    other->show();
    w->mdi->setActiveSubWindow(other);
    boxes.clear();
    w->mi_prnClick();
    w->mi_exportClick();
    EXPECT_EQ(boxes, (std::vector<std::string> { prn_hint, exp_hint }));
    EXPECT_EQ(qr_sql, nullptr);
}

TEST_F(CsvCommands, ExportWritesTheResultOfTheSqlWindow)
{
    sql("INSERT INTO CDCONV VALUES ('0001','1','札幌','札\"')");
    open_sql_window("SELECT CDKIND, CDNM, CDSNM FROM CDCONV");
    const QString out = tmp.path() + "/Export/out.csv";

    choose(QString()); // cancelled: nothing at all
    w->mi_exportClick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dialog_dir, tmp.path() + "/Export");

    choose(out);
    w->mi_exportClick();
    EXPECT_EQ(boxes, std::vector<std::string> { exp_done });
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "\"CDKIND\",\"CDNM\",\"CDSNM\"\r\n\"0001\",\"札幌\",\"札\"\"\"\r\n");

    // an empty result: the routine's own message, then the end message all the same
    open_sql_window("SELECT * FROM ITKBT");
    boxes.clear();
    choose(tmp.path() + "/Export/none.csv");
    w->mi_exportClick();
    EXPECT_EQ(boxes, (std::vector<std::string> { "エクスポートするデータがありません。", exp_done }));
    EXPECT_FALSE(QFile::exists(tmp.path() + "/Export/none.csv"));

    // a file that cannot be made: its failure alone, never the end message
    open_sql_window("SELECT CDKIND FROM CDCONV");
    boxes.clear();
    const std::string bad = (tmp.path() + "/Export/out.csv/x.csv").toStdString(); // under a file
    choose(QString::fromStdString(bad));
    w->mi_exportClick();
    EXPECT_EQ(boxes, (std::vector<std::string> { "ファイルオープンに失敗しました！[" + bad + "]" }));
}

TEST_F(CsvCommands, WhileAnExportRunsTheWindowRefusesAndAQuitCancelsIt)
{
    fill_horses(5000); // several steps
    const char* select = "SELECT BLDNO, HSNM FROM HORSE ORDER BY BLDNO";
    open_sql_window(select);
    const QString out = tmp.path() + "/Export/big.csv";
    // keys go to the focused widget only in the active window
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    // While it runs, the user presses F8 and F5, closes the window and exports again.
    bool acted = false;
    QTimer* t = at_output_step(acted, [&] {
        f_sql->m_sql->setFocus();
        QWidget* f = QApplication::focusWidget() ? QApplication::focusWidget() : f_sql->m_sql;
        QTest::keyClick(f, Qt::Key_F8);
        QTest::keyClick(f, Qt::Key_F5);
        EXPECT_FALSE(f_sql->close());
        w->mi_exportClick();
    });
    choose(out);
    w->mi_exportClick();
    t->stop();
    ASSERT_TRUE(acted);
    ASSERT_TRUE(f_sql);
    EXPECT_EQ(boxes, (std::vector<std::string> { busy, busy, busy, busy, exp_done }));
    EXPECT_EQ(f_sql->m_sql->toPlainText(), select) << "not cleared";
    EXPECT_TRUE(dm->scds_sql.active());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    EXPECT_EQ(whole.count('\n'), 5001);

    // A quit during the next export cancels it: the previous file stays whole, no end message.
    const int saved_stat = run_stat;
    acted = false;
    QObject::disconnect(t, nullptr, nullptr, nullptr);
    QObject::connect(t, &QTimer::timeout, t, [&] {
        if (sql_output_running()) {
            acted = true;
            run_stat = 9;
        }
    });
    t->start();
    boxes.clear();
    w->sd_csv->setOption(QFileDialog::DontConfirmOverwrite); // the same file again, unasked
    choose(out);
    w->mi_exportClick();
    t->stop();
    run_stat = saved_stat;
    EXPECT_TRUE(acted);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == whole);
    EXPECT_FALSE(sql_output_running());
}

// A restore closes the connections, which would end the output's cursor between two of its steps.
TEST_F(CsvCommands, RestoreIsRefusedWhileAnExportOrAPrintRuns)
{
    settings_edit([](TSettings& s) { s.auto_upd_f = 0; });
    fill_horses((int)ClientDataSet::fetch_step + 5); // several steps of either
    open_sql_window("SELECT BLDNO, HSNM FROM HORSE ORDER BY BLDNO");
    const QString out = tmp.path() + "/Export/big.csv";
    bool previewed = false;
    struct Case {
        const char* what;
        std::function<void()> start;
        std::vector<std::string> shown; // the refusal, then the output's own end
    } cases[] = {
        { "export",
            [&] {
                choose(out);
                w->mi_export->trigger();
            },
            { busy, exp_done } },
        { "print",
            [&] {
                QTimer closer; // the preview, once read
                QObject::connect(&closer, &QTimer::timeout, [&] {
                    if (auto* m = qobject_cast<TSqlPreview*>(QApplication::activeModalWidget())) {
                        previewed = true;
                        m->reject();
                    }
                });
                closer.start(10);
                w->mi_prn->trigger();
            },
            { busy } },
    };
    for (const auto& c : cases) {
        bool asked = false, chose = false;
        QTimer* t = at_output_step(asked, [&] {
            // the restore's file dialog, should it open, is cancelled and noted
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (w->od_bkup->isVisible()) {
                    chose = true;
                    w->od_bkup->reject();
                }
            });
            closer.start(10);
            w->mi_restore->trigger();
            closer.stop();
        });
        boxes.clear();
        c.start();
        delete t;
        EXPECT_TRUE(asked) << c.what;
        EXPECT_FALSE(chose) << c.what;
        EXPECT_EQ(boxes, c.shown) << c.what;
        EXPECT_TRUE(dm->sc_main.connected());
        EXPECT_FALSE(sql_output_running());
    }
    EXPECT_TRUE(previewed);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count('\n'), (int)ClientDataSet::fetch_step + 6) << "the export's file is whole";
}

// The type column of the export's file dialog as the user reads it: Qt's words for what is not a file
// come from the program's own translator, a file's from the MIME database in the user's language.
TEST_F(CsvCommands, ExportDialogShowsNoEnglishTypes)
{
    const QLocale saved_locale;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    app_setup();
    const QString dir = tmp.path() + "/Export";
    QDir().mkpath(dir + "/sub");
    QFile(dir + "/a.csv").open(QIODevice::WriteOnly);
    open_sql_window("SELECT RECNO FROM DBMNG");

    std::map<QString, QString> types; // name -> type, as the detail view shows them
    on_modal([&](QWidget* m) {
        auto* view = m->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->isVisible()) << "the detail view";
        QAbstractItemModel* model = view->model();
        auto read = [&] {
            types.clear();
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r) {
                const QString type = model->index(r, 2, root).data().toString();
                if (!type.isEmpty())
                    types[model->index(r, 0, root).data().toString()] = type;
            }
            return types.size() >= 2;
        };
        EXPECT_TRUE(pump_until(read)) << "the folder's entries were listed";
        static_cast<QDialog*>(m)->reject();
    });
    w->mi_export->trigger();
    QLocale::setDefault(saved_locale);

    EXPECT_EQ(types[QStringLiteral("sub")], QString::fromUtf8("フォルダ"));
    EXPECT_FALSE(types[QStringLiteral("a.csv")].isEmpty());
    static const QRegularExpression word(QStringLiteral("[a-z]")); // an acronym such as CSV is no English
    for (const auto& [name, type] : types)
        EXPECT_FALSE(type.contains(word)) << name.toStdString() << ": " << type.toStdString();
    // the other words of that kind, which the dialog shows for a file system root and what is neither
    // file nor folder
    for (const auto& [en, ja] : { std::pair { "Drive", "ドライブ" }, { "Unknown", "不明" } })
        EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", en).toStdString(), ja);
}

TEST_F(CsvCommands, PrintOpensThePreviewOrAboveItsLimitThePrintDialog)
{
    QPrinter printer(QPrinter::HighResolution);
    Tqr_sql::setup_page(printer);
    const int limit = Tqr_sql::rows_per_page(printer) * Tqr_sql::preview_max_pages;
    fill_horses(limit + 1);
    struct Case {
        std::string select;
        const char* dialog;
    } cases[] = {
        { "SELECT RECNO FROM DBMNG", "TSqlPreview" },
        { "SELECT FIRST " + std::to_string(limit) + " BLDNO, HSNM FROM HORSE ORDER BY BLDNO", "TSqlPreview" },
        { "SELECT BLDNO, HSNM FROM HORSE ORDER BY BLDNO", "QPrintDialog" }, // straight to the printer
    };
    for (const auto& c : cases) {
        open_sql_window(c.select.c_str());
        QString shown;
        on_modal([&](QWidget* m) {
            shown = m->metaObject()->className();
            static_cast<QDialog*>(m)->reject();
        });
        w->mi_prnClick();
        EXPECT_EQ(shown, c.dialog) << c.select;
        EXPECT_TRUE(boxes.empty());
        ASSERT_TRUE(qr_sql);
    }
}

TEST_F(CsvCommands, ImportAsksFirst)
{
    sql("INSERT INTO ITKBT VALUES ('old','old','old','o')");
    const QString in = tmp.path() + "/Import/in.csv";
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ITKBT\r\nA,B,C,D\r\n");
    }
    choose(in);
    w->mi_importClick(); // declined
    EXPECT_EQ(dialog_dir, tmp.path() + "/Import");
    EXPECT_EQ(boxes, std::vector<std::string> { imp_ask });
    EXPECT_EQ(one("SELECT CSVFLD2 FROM ITKBT"), "old");

    answer = 1;
    boxes.clear();
    choose(in);
    w->mi_importClick();
    EXPECT_EQ(boxes, (std::vector<std::string> { imp_ask, imp_done }));
    EXPECT_EQ(rows("SELECT * FROM ITKBT"), (std::vector<std::vector<std::string>> { { "A", "B", "C", "D" } }));
}

TEST_F(CsvCommands, QueryBuilderShownNotModally)
{
    w->mi_guiClick();
    ASSERT_TRUE(f_gui);
    Tf_gui* g = f_gui;
    EXPECT_TRUE(g->isVisible());
    EXPECT_FALSE(g->isModal());
    EXPECT_EQ(g->mdi, w->mdi);
    // shown again while open: brought forward, its entries kept
    g->cb_rno->setEditText("11");
    w->mi_guiClick();
    EXPECT_EQ(f_gui, g);
    EXPECT_EQ(g->cb_rno->currentText(), "11");
    g->bbtn_cancel->click();
    w->mi_guiClick();
    EXPECT_EQ(g->cb_rno->currentText(), "");
}

} // namespace
