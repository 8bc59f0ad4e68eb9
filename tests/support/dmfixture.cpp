/*
 * Connects the program's data module to a fresh database for each test and takes it down again.
 * SetUp goes from database to program folder to message box handler and only then opens the
 * connections, so a box raised while connecting is already recorded. The helpers work beside the
 * module on connections of their own.
 */
#include "support/dmfixture.h"

#include "common/appdir.h"
#include "common/msgbox.h"
#include "common/sqlexec.h"
#include "support/dbfixture.h"

#include <mutex>

namespace {
std::mutex box_mtx;
}

void DmFixture::SetUp()
{
    // A failed ASSERT leaves SetUp at once with dm not yet assigned, which is why TearDown tests
    // it.
    ASSERT_TRUE(tmp.isValid());
    fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
    db_path = make_test_db(tmp.path().toStdString());
    ASSERT_FALSE(db_path.empty());
    set_prog_dir(tmp.path().toStdString());
    // The handler captures this, so TearDown must unset it before the fixture dies. The lock
    // allows boxes from several threads.
    set_msg_presenter([this](const std::string& t, MsgKind k) {
        std::lock_guard<std::mutex> lk(box_mtx);
        boxes.push_back(t);
        return k == MsgKind::Question ? 2 : 1;
    });
    set_retry_pause_ms(1000);
    owned = std::make_unique<Tdm>();
    dm = owned.get();
    dm->params = {db_path, "SYSDBA", ""};
    dm->open_connections();
}

void DmFixture::TearDown()
{
    if (dm)
        dm->close_connections();
    dm = nullptr;
    owned.reset();
    set_msg_presenter(nullptr);
}

void DmFixture::sql(const std::string& text)
{
    fb::Connection c;
    c.attach({db_path, "SYSDBA", ""});
    fb::Query q(&c);
    q.execute(text);
}

std::vector<std::vector<std::string>> DmFixture::rows(const std::string& select)
{
    // A separate connection sees only what the program has committed.
    fb::Connection c;
    c.attach({db_path, "SYSDBA", ""});
    fb::Query q(&c);
    q.open(select);
    std::vector<std::vector<std::string>> out;
    for (const auto& r : q.rows()) {
        std::vector<std::string> line;
        for (const auto& v : r)
            line.push_back(v ? *v : std::string("NULL"));
        out.push_back(std::move(line));
    }
    return out;
}

std::string DmFixture::one(const std::string& select)
{
    auto r = rows(select);
    return r.empty() || r[0].empty() ? std::string() : r[0][0];
}

void DmFixture::fill_horses(int n)
{
    sql("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(n)
        + ") DO BEGIN INSERT INTO HORSE (BLDNO, HSNM, BTHDT) VALUES (LPAD(:I, 10, '0'), 'H' || :I, "
          "IIF(MOD(:I, 7) = 0, NULL, '2001' || LPAD(MOD(:I, 12) + 1, 2, '0') || '01')); I = I + 1; END END");
}
