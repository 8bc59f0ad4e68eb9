#include "engine/dbmng.h"

#include "common/clock.h"
#include "common/dm.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "engine/dbmng_state.h"
#include "engine/updbatch.h"
#include "engine/updthread.h"

std::string nml_lstupd_dttm;
std::string tw_lstupd_dttm;
std::string rt_lstupd_dttm;

namespace {

// A column the row lacks is an error, not an empty value.
std::string col(const fb::Query& q, const char* name)
{
    if (q.column_index(name) < 0)
        throw dbmng_error(std::string("DBMNG has no column ") + name);
    return q.field_str(name);
}

} // namespace

int stopf_value(const std::string& text)
{
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i == text.size() || text.size() - i > 9)
        return 0;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return 0;
    return std::stoi(text);
}

// DBSTATF, STOPF, the marks and a missing DBMNG row are written in their own committed transactions,
// after the batch's rows: other applications see them at once, and no mark passes uncommitted data.
void set_dbstatf(char state)
{
    upd_commit();
    exec_sql(dm->sq_jvl1, "UPDATE DBMNG SET DBSTATF=" + sql_str(std::string(1, state)));
}

void chk_dbmng(uint8_t flag)
{
    fb::Query& q = dm->sq_jvl1;
    upd_commit();
    if (!open_sql(q, "SELECT * FROM DBMNG"))
        return; // not read: keep what we had rather than take it for an empty table
    if (q.is_empty()) {
        stop_f = 0;
        // A week back only at a first start: a row another application removed later goes back with
        // the marks held, so no mark jumps over data never read.
        if (!dbmng_row_held) {
            std::string m = now_local().addDays(-7).toString("yyyyMMddHHmmss").toStdString();
            nml_lstupd_dttm = tw_lstupd_dttm = rt_lstupd_dttm = m;
        }
        dbmng_row_held = true;
        exec_sql(q,
            "INSERT INTO DBMNG (RECNO,DBSTATF,STOPF,NMLSTUPDDTTM,TWLSTUPDDTTM,RTLSTUPDDTTM) VALUES (" + sql_str("1")
                + "," + sql_str("0") + "," + sql_str(std::to_string(stop_f.load())) + "," + sql_str(nml_lstupd_dttm)
                + "," + sql_str(tw_lstupd_dttm) + "," + sql_str(rt_lstupd_dttm) + ")");
        return;
    }
    int sf = stopf_value(col(q, "STOPF"));
    // The first read of the run takes the marks even with flag 1 (a set-up's file end): a row removed
    // after it goes back with them.
    if (flag == 0 || !dbmng_row_held) {
        std::string nm = col(q, "NMLSTUPDDTTM"), tw = col(q, "TWLSTUPDDTTM"), rt = col(q, "RTLSTUPDDTTM");
        nml_lstupd_dttm = nm;
        tw_lstupd_dttm = tw;
        rt_lstupd_dttm = rt;
        dbmng_row_held = true;
    }
    stop_f = sf;
    if (stop_f != 1)
        return;

    upd_tray(3, "[停止中]");
    set_dbstatf('9');
    while (stop_f == 1 && !thrd_quit()) {
        thrd_wait_ms(10000);
        if (thrd_quit())
            break; // a quit ends the pause at once, without another read
        // A failed read keeps the pause; a row deleted meanwhile requests none.
        if (open_sql(q, "SELECT STOPF FROM DBMNG"))
            stop_f = q.is_empty() ? 0 : stopf_value(col(q, "STOPF"));
    }
    set_dbstatf('0');
    upd_tray(0);
}

void upd_dbmng_lstupd()
{
    upd_commit();
    exec_sql(dm->sq_jvl1,
        "UPDATE DBMNG SET NMLSTUPDDTTM=" + sql_str(nml_lstupd_dttm) + ",TWLSTUPDDTTM=" + sql_str(tw_lstupd_dttm)
            + ",RTLSTUPDDTTM=" + sql_str(rt_lstupd_dttm));
}
