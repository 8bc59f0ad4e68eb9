// The data module's connections and the backup and restore of the shell, with the database on the
// private server.
#include "fbserver.h"

#include "common/appstate.h"
#include "common/dm.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "shell/backup.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Looked for as a part of the engine's message, so text around it does not matter; the error code
// is compared separately.
const char* const login_error = "Your user name and password are not defined.";

// Each test works on a database named after itself, because the server is shared by the whole
// program. SetUp points the global settings, message presenter and dm at the fixture, and TearDown
// has to undo all of it for the next test.
class ServerDm : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!srv.ok())
            GTEST_SKIP() << "the private Firebird server cannot run here: " << srv.why();
        ASSERT_TRUE(tmp.isValid());
        fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
        name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".fdb";
        // A parameterised test has a slash in its name, which would read as a folder: "Name/0.fdb"
        // becomes "Name_0.fdb".
        for (char& c : name)
            if (c == '/')
                c = '_';
        db = srv.db_path(name);
        ASSERT_EQ(srv.create_db(name, srv.user()), "");
        // Taken before the edit below, since TearDown writes this copy back whole.
        saved = settings_snapshot();
        settings_edit([this](TSettings& s) {
            s.db_file = db;
            s.fb_user = srv.user().user;
            s.fb_pswd = srv.user().pswd;
            s.fb_inst_dir = "/usr/";
            s.bkup_option = "";
            s.auto_upd_f = 0;
        });
        // Records each box's text and answers 1 at once, so nothing waits for a click. The lambda
        // holds this, so it must be removed before the fixture goes.
        set_msg_presenter([this](const std::string& t, MsgKind) {
            boxes.push_back(t);
            return 1;
        });
        run_stat = 5;
        upd_thrd_f = false;
        owned = std::make_unique<Tdm>();
        dm = owned.get();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp skipped or failed early, before dm was set.
        if (dm)
            dm->close_connections();
        // Cleared before the object is destroyed, so the global never points at a dead module.
        dm = nullptr;
        owned.reset();
        set_msg_presenter(nullptr);
        settings_edit([this](TSettings& s) { s = saved; });
        run_stat = 0;
    }

    // A statement on a connection of its own through the server.
    void sql(const std::string& text)
    {
        // Independent of dm and of the settings, so it still logs in after a test has spoiled the
        // stored password.
        fb::Connection c;
        c.attach({ db, srv.user().user, srv.user().pswd });
        fb::Query q(&c);
        q.execute(text);
    }
    // The table as one string for comparing, such as "A,1,first;B,2,second;". The ORDER BY makes
    // equal contents give equal strings; a NULL reads the same as an empty text.
    std::string itkbt()
    {
        fb::Connection c;
        c.attach({ db, srv.user().user, srv.user().pswd });
        fb::Query q(&c);
        q.open("SELECT CSVFLD1, CSVFLD2, CSVHDR FROM ITKBT ORDER BY CSVFLD1");
        std::string s;
        for (const auto& r : q.rows())
            s += r[0].value_or("") + "," + r[1].value_or("") + "," + r[2].value_or("") + ";";
        return s;
    }
    // Files of the server's data folder that a restore leaves behind when it fails to clean up.
    QStringList restore_leftovers() const
    {
        return QDir(QString::fromStdString(srv.data_dir())).entryList({ "*.restore-*" }, QDir::Files);
    }
    std::string bk(const std::string& file) const { return tmp.filePath(QString::fromStdString(file)).toStdString(); }

    PrivateServer& srv = private_server();
    QTemporaryDir tmp;
    std::string name, db;
    TSettings saved;
    std::unique_ptr<Tdm> owned;
    std::vector<std::string> boxes;
};

TEST_F(ServerDm, BothConnectionsLogInWithTheSettingsUserAndAWrongPasswordGivesTheLoginError)
{
    struct Case {
        const char* what;
        std::string user, pswd;
        bool connects;
    };
    const Case cases[] = {
        { "the settings' user", srv.user().user, srv.user().pswd, true },
        { "a wrong password", srv.user().user, srv.user().pswd + "x", false },
        { "no password", srv.user().user, "", false },
        { "an unknown user", "NOBODY", srv.user().pswd, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dm->params = { db, c.user, c.pswd };
        if (c.connects) {
            ASSERT_NO_THROW(dm->open_connections());
            ASSERT_TRUE(dm->sc_main.connected());
            ASSERT_TRUE(dm->sc_dbstat.connected());
            // both are attachments of the server as that user
            const char* who = "SELECT TRIM(MON$USER), TRIM(MON$REMOTE_PROTOCOL) FROM MON$ATTACHMENTS "
                              "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION";
            // One query per connection, so both are checked. The protocol column is NULL for an
            // embedded attachment; "TCPv4" proves the way through the server.
            for (fb::Query* q : { &dm->sq_main, &dm->sq_dbstat1 }) {
                q->open(who);
                EXPECT_EQ(q->field(0).value_or(""), c.user);
                EXPECT_EQ(q->field(1).value_or(""), "TCPv4");
            }
            dm->sq_main.execute("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('1', 'A', 'x')");
            dm->sq_dbstat1.open("SELECT COUNT(*) FROM ITKBT");
            EXPECT_EQ(dm->sq_dbstat1.field(0).value_or(""), "1"); // committed at once, seen by the other
            // The refused logins that follow expect both connections down, so this one must not
            // stay open.
            dm->close_connections();
        } else {
            try {
                dm->open_connections();
                ADD_FAILURE() << "connected";
            } catch (const fb::DbError& e) {
                // An unknown user gives the same code and text as a wrong password.
                EXPECT_EQ(e.gdscode, isc_login);
                EXPECT_NE(e.message.find(login_error), std::string::npos) << e.message;
            }
            EXPECT_FALSE(dm->sc_main.connected());
            EXPECT_FALSE(dm->sc_dbstat.connected());
        }
    }
}

TEST_F(ServerDm, BackupAndRestoreWithAWrongPasswordFailAndLeaveTheDatabase)
{
    sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('1', 'A', 'kept')");
    const std::string good = bk("good.fbk");
    ASSERT_EQ(backup_db(good), 0);
    // Added after the backup, so the live table differs from good.fbk: a restore that went through
    // despite the error would lose row B and change the string "A,1,kept;B,2,after;".
    sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('2', 'B', 'after')");
    const std::string before = itkbt();

    // Only the stored password changes; the backup file and the database stay good, leaving the
    // login as the one cause of failure.
    settings_edit([this](TSettings& s) { s.fb_pswd = srv.user().pswd + "x"; });
    boxes.clear();
    const std::string bad = bk("bad.fbk");
    EXPECT_EQ(backup_db(bad), -1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(bad)));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList { "good.fbk" }); // no partial file
    EXPECT_EQ(restore_db(good), -1);
    // Compares the whole list: one box for each failed call, in call order, and no others.
    EXPECT_EQ(boxes,
        (std::vector<std::string> {
            "バックアップに失敗しました。(エラーコード:1)", "リストアに失敗しました。(エラーコード:1)" }));
    EXPECT_EQ(itkbt(), before);
    EXPECT_TRUE(restore_leftovers().isEmpty()) << restore_leftovers().join(" ").toStdString();
}

TEST_F(ServerDm, BackupAndRestoreRoundTripThroughTheServer)
{
    sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('1', 'A', 'first')");
    sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('2', 'B', 'second')");
    const std::string backed_up = itkbt();
    const std::string file = bk("QMDB1.FBK");
    ASSERT_EQ(backup_db(file), 0);
    ASSERT_TRUE(QFileInfo(QString::fromStdString(file)).size() > 0);
    EXPECT_TRUE(boxes.empty());

    // Leaves "B,2,second;C,3,later;", again two rows, so only the contents can show whether the
    // restore worked.
    sql("DELETE FROM ITKBT WHERE CSVFLD1 = 'A'");
    sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('3', 'C', 'later')");
    ASSERT_NE(itkbt(), backed_up);

    // The menu's restore, with the program's connections open on the server as it runs.
    dm->params = { db, srv.user().user, srv.user().pswd };
    dm->open_connections();
    // The callback takes the place of the file choice and hands over the backup made above.
    cmd_restore([&](const std::string&) { return file; });
    EXPECT_EQ(boxes.back(), "リストアは終了しました。");
    EXPECT_EQ(itkbt(), backed_up);
    // The restore must leave the module connected again, and the count is read over its own
    // connection to show that it works on the restored database.
    ASSERT_TRUE(dm->sc_main.connected());
    ASSERT_TRUE(dm->sc_dbstat.connected());
    dm->sq_main.open("SELECT COUNT(*) FROM ITKBT");
    EXPECT_EQ(dm->sq_main.field(0).value_or(""), "2");
    EXPECT_TRUE(restore_leftovers().isEmpty()) << restore_leftovers().join(" ").toStdString();
}

} // namespace
