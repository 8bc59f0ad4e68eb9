// The ODBC dialog on a temporary ODBC configuration.
#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "screens/odbcdlg.h"
#include "support/odbcenv.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A distinctive text, so that finding it in a file or message can only mean that the password got
// there.
const std::string pswd = "Pw-of-the-db#1";

// One recorded box. The defaulted comparison lets whole lists be compared, which checks the
// number, order, kind and text of the boxes together.
struct Box {
    char kind; // 'q' question, 'i' information
    std::string text;
    bool operator==(const Box&) const = default;
};
// Lets gtest print a box readably when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Box& b)
{
    return o << b.kind << ":" << b.text;
}

// Fixture that points the program folder and the stored password at test values, and replaces the
// dialog's boxes with recorders so that no modal window waits for a user.
class OdbcDlgTest : public OdbcFixture {
protected:
    void SetUp() override
    {
        OdbcFixture::SetUp();
        if (HasFatalFailure())
            return;
        // app_dir and the password are global state, so both are saved here and put back in
        // TearDown.
        saved_app_dir = app_dir;
        // The dialog's default database path lies below app_dir, so it falls inside the temporary
        // folder.
        app_dir = tmp.path().toStdString() + "/";
        // The connection test has its driver create the database file here, for which the folder
        // must exist.
        QDir().mkpath(tmp.filePath("DB"));
        saved_pswd = settings_snapshot().fb_pswd;
        settings_edit([](TSettings& s) { s.fb_pswd = pswd; });
        dlg = std::make_unique<Tf_odbc>();
        dlg->info_box = [this](const std::string& t) { boxes.push_back({ 'i', t }); };
        dlg->confirm_box = [this](const std::string& t) {
            boxes.push_back({ 'q', t });
            // Answers are used up in order, and with none left a question is accepted: { false }
            // refuses the first question and accepts a second.
            bool ok = answers.empty() || answers.front();
            if (!answers.empty())
                answers.pop_front();
            return ok;
        };
    }
    void TearDown() override
    {
        // The dialog's callbacks refer to this fixture, and it was built on the test settings, so
        // it goes before those are restored.
        dlg.reset();
        settings_edit([this](TSettings& s) { s.fb_pswd = saved_pswd; });
        app_dir = saved_app_dir;
        OdbcFixture::TearDown();
    }

    // Runs the chosen operation, its question answered with ok.
    void run(int op, bool ok = true)
    {
        dlg->cb_op->setCurrentIndex(op);
        // Replaces any answer left from an earlier run, so this question cannot pick up an old
        // one.
        answers = { ok };
        boxes.clear();
        // click() returns after the operation has finished, so boxes is complete when run()
        // returns.
        dlg->bbtn_go->click();
    }
    std::string default_db() const { return tmp.filePath("DB/QMDB.FDB").toStdString(); }
    // The question is built from the operation's label: for op 0 it begins with ユーザーDSNの追加 and
    // goes on with を行います.
    Box question_of(int op) const
    {
        return { 'q', dlg->cb_op->itemText(op).toStdString() + "を行います。よろしいですか？" };
    }

    QTemporaryDir tmp;
    std::string saved_app_dir, saved_pswd;
    std::unique_ptr<Tf_odbc> dlg;
    std::vector<Box> boxes;
    std::deque<bool> answers;
};

const char* const driver_question
    = "Firebird用のODBCドライバがインストールされていないようです。\nODBCドライバのインストールを行いますか？";

} // namespace

TEST_F(OdbcDlgTest, FieldsAndOperations)
{
    EXPECT_EQ(dlg->windowTitle().toStdString(), "ODBC設定");
    EXPECT_EQ(dlg->e_dsn->text().toStdString(), "FB_QMARK");
    EXPECT_EQ(dlg->e_driver->text().toStdString(), fb_driver_name);
    EXPECT_EQ(dlg->e_user->text().toStdString(), "SYSDBA");
    EXPECT_EQ(dlg->e_pswd->echoMode(), QLineEdit::Password);
    // The order is what the numbers passed to run() mean: 0 to 2 add, configure and remove a user
    // data source, 3 to 5 do the same for a system one.
    const char* ops[] = { "ユーザーDSNの追加", "ユーザーDSNの構成", "ユーザーDSNの削除", "システムDSNの追加",
        "システムDSNの構成", "システムDSNの削除" };
    ASSERT_EQ(dlg->cb_op->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dlg->cb_op->itemText(i).toStdString(), ops[i]);
    EXPECT_EQ(dlg->cb_op->currentIndex(), 0);
    EXPECT_EQ(dlg->bbtn_close->text().toStdString(), "閉じる(&C)");
}

TEST_F(OdbcDlgTest, EveryShowResetsDatabaseAndPassword)
{
    // All three fields are changed before the first show; the database and password are reset by
    // it, while the data source name stays as typed.
    dlg->e_dsn->setText("MY_DSN");
    dlg->e_db->setText("/typed/over.fdb");
    dlg->e_pswd->setText("typed");
    dlg->show();
    // the show's work runs once the dialog has appeared
    QApplication::processEvents();
    EXPECT_EQ(dlg->e_db->text().toStdString(), default_db());
    EXPECT_EQ(dlg->e_pswd->text().toStdString(), pswd);
    EXPECT_EQ(dlg->e_dsn->text().toStdString(), "MY_DSN");
    EXPECT_TRUE(boxes.empty()); // the driver is registered: nothing asked

    // Showing a visible dialog again would do nothing, so it is hidden before the second show.
    dlg->hide();
    dlg->e_db->setText("/again");
    // Changed while the dialog is hidden: the second show must read the settings again and not
    // reuse the password it found first.
    settings_edit([](TSettings& s) { s.fb_pswd = "changed"; });
    dlg->show();
    QApplication::processEvents();
    EXPECT_EQ(dlg->e_db->text().toStdString(), default_db());
    EXPECT_EQ(dlg->e_pswd->text().toStdString(), "changed");
    dlg->hide();
}

TEST_F(OdbcDlgTest, DriverCheck)
{
    // The boxes expected for each state of the driver. When the driver is registered no question
    // comes, so that case's answer is not used.
    struct Case {
        const char* what;
        bool registered;
        bool answer;
        std::vector<Box> want;
    } cases[] = {
        { "registered", true, true, {} },
        { "missing, install", false, true,
            { { 'q', driver_question },
                { 'i',
                    std::string("Firebird用ODBCドライバのインストーラを起動できません。\n"
                                "FirebirdプロジェクトのODBCドライバ(libOdbcFb.so)をインストールし、「")
                        + fb_driver_name + "」の名前でodbcinst.iniに登録してください。" } } },
        { "missing, cancel", false, false,
            { { 'q', driver_question },
                { 'i', "Firebird用のODBCドライバがインストールされるまで、ODBCの設定はできません。" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the driver the list still holds SQLite3, so it is the missing name that counts
        // and not an empty file.
        write_drivers(c.registered ? default_drivers() : "[SQLite3]\nDriver=" + sqlite_driver_lib() + "\n");
        boxes.clear();
        answers = { c.answer };
        dlg->show();
        QApplication::processEvents();
        EXPECT_EQ(boxes, c.want);
        EXPECT_TRUE(dlg->isVisible()); // stays open, nothing disabled
        EXPECT_TRUE(dlg->bbtn_go->isEnabled());
        dlg->hide();
    }
}

TEST_F(OdbcDlgTest, AddConfigureRemoveUserAndSystemDataSources)
{
    // A foreign section that must survive every step: adding and removing may touch only the
    // dialog's own data source.
    put_file(user_ini(), "[OTHER]\nDriver=SQLite3\n");
    // One operation with the file it should change, the information boxes that follow its
    // question, and whether the section exists afterwards.
    struct Step {
        int op;
        const QString* file;
        std::vector<Box> infos;
        bool present;
    };
    // The steps keep pointers to these two strings, so they are declared first and outlive them.
    const QString u = user_ini(), s = sys_ini();
    // Each step builds on the one before: configuring needs the section just added, and removing
    // ends with none. A successful configure shows no information box.
    const Step steps[] = {
        { 0, &u, { { 'i', "ODBCのDSN設定を追加しました。" } }, true },
        { 1, &u, {}, true },
        { 2, &u, { { 'i', "ODBCのDSN設定を削除しました。" } }, false },
        { 3, &s, { { 'i', "ODBCのDSN設定を追加しました。" } }, true },
        { 4, &s, {}, true },
        { 5, &s, { { 'i', "ODBCのDSN設定を削除しました。" } }, false },
    };
    // Fills in the default database and password without showing the window.
    dlg->FormShow();
    dlg->e_user->setText("SYSDBA");
    for (const Step& st : steps) {
        SCOPED_TRACE(st.op);
        if (st.op == 1 || st.op == 4)
            dlg->e_user->setText("READER"); // the configure operations change a key
        else
            dlg->e_user->setText("SYSDBA");
        run(st.op);
        std::vector<Box> want { question_of(st.op) };
        want.insert(want.end(), st.infos.begin(), st.infos.end());
        EXPECT_EQ(boxes, want);
        // The file not meant by this step; a user operation must not appear in the system file,
        // nor the reverse.
        const QString& other = st.file == &u ? s : u;
        EXPECT_EQ(has_section(*st.file, "FB_QMARK"), st.present);
        EXPECT_FALSE(has_section(other, "FB_QMARK"));
        if (st.present) {
            auto sec = section(*st.file, "FB_QMARK");
            EXPECT_EQ(sec["Driver"], fb_driver_name);
            EXPECT_EQ(sec["Database"], default_db());
            // READER after a configure shows that the existing section was really updated, not
            // merely left alone.
            EXPECT_EQ(sec["UID"], st.op == 1 || st.op == 4 ? "READER" : "SYSDBA");
        }
        EXPECT_TRUE(has_section(u, "OTHER"));
        // the password typed into the dialog reaches neither file
        for (const QString& f : { u, s }) {
            EXPECT_FALSE(file_bytes(f).contains(QByteArray::fromStdString(pswd))) << f.toStdString();
            // Not even a key for the password may be written, whatever its case.
            EXPECT_FALSE(file_bytes(f).toLower().contains("password")) << f.toStdString();
        }
    }
}

TEST_F(OdbcDlgTest, FailuresShowThePartsMessage)
{
    // One unregistered driver and three operations on data sources that do not exist; all end in
    // the same message after the question.
    struct Case {
        const char* what;
        int op;
        std::string driver;
    } cases[] = {
        { "driver not registered", 0, "No Such Driver" },
        { "configure a missing data source", 1, fb_driver_name },
        { "remove a missing data source", 2, fb_driver_name },
        { "remove a missing system data source", 5, fb_driver_name },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dlg->e_driver->setText(QString::fromStdString(c.driver));
        run(c.op);
        EXPECT_EQ(boxes, (std::vector<Box> { question_of(c.op), { 'i', "ODBCのDSN設定に失敗しました。" } }));
    }

    // The system file cannot be written (here: a folder stands where the file would be).
    dlg->e_driver->setText(fb_driver_name);
    // The file has to go first, since a folder cannot be created under a name that a file already
    // has.
    QFile::remove(sys_ini());
    ASSERT_TRUE(QDir().mkpath(sys_ini()));
    for (int op : { 3, 4, 5 }) {
        SCOPED_TRACE(op);
        run(op);
        EXPECT_EQ(boxes, (std::vector<Box> { question_of(op), { 'i', "ODBCのDSN設定に失敗しました。" } }));
    }
    // Removes the folder, so that nothing is left standing where the system file belongs.
    QDir(sys_ini()).removeRecursively();
}

TEST_F(OdbcDlgTest, CancellingTheQuestionChangesNothing)
{
    // Both files already hold the data source with other values, so an operation that ran in spite
    // of the refusal would show in the bytes.
    put_file(user_ini(), "[FB_QMARK]\nDriver=SQLite3\nDatabase=/old.db\n");
    put_file(sys_ini(), "[FB_QMARK]\nDriver=SQLite3\nDatabase=/old-sys.db\n");
    // Whole contents are compared, so even a rewrite that only changed the layout would be
    // noticed.
    const QByteArray user_before = file_bytes(user_ini()), sys_before = file_bytes(sys_ini());
    dlg->FormShow();
    for (int op = 0; op < 6; ++op) {
        SCOPED_TRACE(op);
        run(op, false);
        EXPECT_EQ(boxes, (std::vector<Box> { question_of(op) }));
        EXPECT_EQ(file_bytes(user_ini()), user_before);
        EXPECT_EQ(file_bytes(sys_ini()), sys_before);
    }
}

TEST_F(OdbcDlgTest, TestConnection)
{
    if (sqlite_driver_lib().empty())
        GTEST_SKIP() << "libsqliteodbc is not installed";
    // A driver Debian ships, on a temporary database: the default database path in the program folder.
    dlg->FormShow();
    dlg->e_driver->setText("SQLite3");
    // Adds the data source through the dialog itself, so the connection test uses what the dialog
    // wrote.
    run(0);
    ASSERT_EQ(boxes.back(), (Box { 'i', "ODBCのDSN設定を追加しました。" }));

    boxes.clear();
    dlg->bbtn_testconnect->click();
    EXPECT_EQ(boxes, (std::vector<Box> { { 'i', "FB_QMARKへの接続に成功しました。" } }));
    // SQLite creates a missing database when it is used, so the file shows that the connection
    // went to the path from the dialog.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(default_db())));

    boxes.clear();
    dlg->e_dsn->setText("NO_SUCH_DSN");
    dlg->bbtn_testconnect->click();
    ASSERT_EQ(boxes.size(), 1u);
    // The driver manager's own text follows the dialog's message, so the user can see the cause.
    EXPECT_EQ(boxes[0].text,
        "NO_SUCH_DSNへの接続に失敗しました。\n"
        "[unixODBC][Driver Manager]Data source name not found and no default driver specified");
    // The connection is made with the password, but the message shown after a failure must not
    // repeat it.
    EXPECT_EQ(boxes[0].text.find(pswd), std::string::npos);
}

// Without a test's own boxes: Qt's plain boxes with the application title, or, under
// QMARK_MSGBOX=stderr, printed lines and a question answered Cancel.
TEST_F(OdbcDlgTest, PlainBoxes)
{
    // A dialog of its own, since the fixture's has its boxes replaced.
    Tf_odbc plain;
    std::vector<std::string> seen;
    // Has to be called before the box opens: the box blocks its caller, and the timer fires inside
    // the box's event loop to press the button.
    auto answer = [&](QMessageBox::StandardButton b) {
        QTimer::singleShot(0, [&seen, b] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Stops before the null pointer is used if no message box is the active modal window.
            ASSERT_NE(box, nullptr);
            seen.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            box->button(b)->click();
        });
    };
    answer(QMessageBox::Ok);
    EXPECT_TRUE(plain.confirm_box("よろしいですか？"));
    answer(QMessageBox::Cancel);
    EXPECT_FALSE(plain.confirm_box("よろしいですか？"));
    answer(QMessageBox::Ok);
    plain.info_box("ODBCのDSN設定を追加しました。");
    EXPECT_EQ(seen,
        (std::vector<std::string> { std::string(app_title) + "|よろしいですか？",
            std::string(app_title) + "|よろしいですか？", std::string(app_title) + "|ODBCのDSN設定を追加しました。" }));

    setenv("QMARK_MSGBOX", "stderr", 1);
    testing::internal::CaptureStderr();
    bool ok = plain.confirm_box("よろしいですか？");
    plain.info_box("ODBCのDSN設定を削除しました。");
    std::string err = testing::internal::GetCapturedStderr();
    // The variable holds for the whole process, so it is removed before other tests run.
    unsetenv("QMARK_MSGBOX");
    // With no user to ask, the question counts as refused, so nothing is changed without consent.
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("よろしいですか？"), std::string::npos);
    EXPECT_NE(err.find("ODBCのDSN設定を削除しました。"), std::string::npos);
    EXPECT_EQ(seen.size(), 3u); // no window this time
}
