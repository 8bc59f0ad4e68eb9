/*
 * Drives the setup dialog against settings kept in a temporary directory, from the start date
 * shown when it opens to what OK or Cancel leaves in the settings in memory. The fixture prepares
 * the settings environment before it builds the dialog. A test then loads the settings, opens the
 * dialog and presses its buttons, and reads the outcome from a settings snapshot.
 */
#include "cfg_fixture.h"
#include "screens/setupdlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        env.set_up(tmp.path().toStdString());
        dlg = std::make_unique<Tf_setup>();
    }
    void TearDown() override
    {
        // The dialog goes before the environment it was built on, the reverse of SetUp.
        dlg.reset();
        env.tear_down();
    }
    void open()
    {
        // Hiding first makes the next show a new opening, which reads the date from the settings
        // again. The result is zeroed so that the code of an earlier click cannot pass for the
        // next one.
        dlg->hide();
        dlg->setResult(0);
        dlg->show();
    }

    QTemporaryDir tmp;
    CfgEnv env;
    std::unique_ptr<Tf_setup> dlg;
};

} // namespace

TEST_F(SetupTest, ShowsTheDatePartAndOkRecordsTheRequest)
{
    env.load();
    open();
    EXPECT_EQ(dlg->e_setup_from_dttm->text(), "19860101"); // the default's date part
    EXPECT_EQ(dlg->e_setup_from_dttm->maxLength(), 8);

    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"20200101", "20200101000000"},
        {"2020", "2020000000"}, // taken as typed, no check
        {"", "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each case, so the 1 found below comes from this case's OK.
        settings_edit([](TSettings& s) { s.setup_f = 0; });
        open();
        dlg->e_setup_from_dttm->setText(c.typed);
        dlg->bbtn_ok->click();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(modal_result(dlg->result()), 1);
        TSettings s = settings_snapshot();
        EXPECT_EQ(s.setup_f, 1);
        EXPECT_EQ(s.setup_from_dttm, c.stored);
        open();
        // The field takes the first eight characters of the stored value: "2020" was stored as
        // "2020000000" and comes back as "20200000".
        EXPECT_EQ(dlg->e_setup_from_dttm->text().toStdString(), std::string(c.stored).substr(0, 8));
    }
    // The request reaches the file only at shutdown.
    EXPECT_EQ(env.ini_bytes(), QByteArray("<missing>"));
}

TEST_F(SetupTest, CancelChangesNothing)
{
    env.write_ini("[DB]\r\nSETUP_FROM_DTTM=20100301123456\r\n");
    env.load();
    open();
    EXPECT_EQ(dlg->e_setup_from_dttm->text(), "20100301");
    dlg->e_setup_from_dttm->setText("19990101");
    dlg->bbtn_cancel->click();
    EXPECT_EQ(modal_result(dlg->result()), 2);
    TSettings s = settings_snapshot();
    EXPECT_EQ(s.setup_f, 0);
    // The time part 123456 survives too, though the dialog shows the date alone.
    EXPECT_EQ(s.setup_from_dttm, "20100301123456");
    open();
    EXPECT_EQ(dlg->e_setup_from_dttm->text(), "20100301");
}

TEST_F(SetupTest, Texts)
{
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("セットアップ"));
    QStringList texts;
    for (QLabel* l : dlg->findChildren<QLabel*>())
        texts << l->text();
    const char* want[] = {"セットアップするデータの要求開始日を入力してください。", "要求開始日：",
        "（年月日を8桁で続けて入力）", "※過去のデータは、1986年以降のものから取得できます。",
        "データセットアップは、通常かなりの時間を必要とします。",
        "セットアップするデータ量やコンピュータの処理能力などに",
        "よりますが、丸1日ほどの時間を想定しておいてください。",
        "セットアップを中断することもできますが、中断した続きから",
        "再セットアップを行うことはできません。再セットアップは、", "はじめからのやり直しになります。"};
    QStringList expected;
    for (const char* t : want)
        expected << QString::fromUtf8(t);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(dlg->bbtn_ok->text(), "OK");
    EXPECT_GE(dlg->width(), 312);
    EXPECT_GE(dlg->height(), 213);
}
