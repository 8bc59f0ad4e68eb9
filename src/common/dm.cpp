/*
 * Ties both jvl queries to one batch, manages the two connections and posts the maintenance grid's
 * edits.
 */
#include "common/dm.h"

#include "common/appdir.h"

Tdm* dm = nullptr;

Tdm::Tdm()
{
    fb::engine_env_init(prog_dir() + "engine");
    sq_jvl1.set_batch(&jvl_batch);
    sq_jvl2.set_batch(&jvl_batch);
}

int Tdm::scds_mntAfterPost(ClientDataSet& ds)
{
    // Compared by address: another dataset gives 0 and keeps its changes pending.
    if (&ds == &scds_mnt && scds_mnt.change_count() >= 1)
        return scds_mnt.apply_updates(-1);
    return 0;
}

void Tdm::open_connections()
{
    sc_main.attach(params);
    sc_dbstat.attach(params);
}

void Tdm::end_results()
{
    scds_sql.release();
    scds_mnt.release();
}

void Tdm::close_connections()
{
    end_results();
    sc_dbstat.detach();
    sc_main.detach();
}
