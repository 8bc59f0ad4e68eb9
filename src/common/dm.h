#pragma once
#include "common/clientdataset.h"
#include "common/fbdb.h"
#include "common/fbstmt.h"

// The data module: both connections and every statement object of the program. Each user owns its
// statement objects, so the update thread and the screens never share one.
class Tdm {
public:
    Tdm();
    fb::ConnParams params; // set from the settings before each connection is opened

    fb::Connection sc_main;
    // The update thread's batch: its queries sq_jvl1 and sq_jvl2 join it, the screens' never do.
    fb::Batch jvl_batch{&sc_main};
    fb::Query sq_main{&sc_main};
    fb::Query sq_sql{&sc_main};
    ClientDataSet scds_sql{&sc_main};
    fb::Query sq_jvl1{&sc_main};
    fb::Query sq_jvl2{&sc_main};
    ClientDataSet scds_mnt{&sc_main};
    fb::Query sq_tb{&sc_main};
    fb::Query sq_wk{&sc_main};
    fb::Connection sc_dbstat;
    fb::Query sq_dbstat1{&sc_dbstat};
    fb::Query sq_dbstat2{&sc_dbstat};
    fb::Query sq_gui{&sc_main};
    fb::Query sq_cfg{&sc_main};

    // Applies the maintenance grid's pending changes, after a post and after a move to another row;
    // returns the number the database refused.
    int scds_mntAfterPost(ClientDataSet& ds);

    // Opens both connections with params (throws fb::DbError), or closes them (every cursor ends and
    // the grids' datasets empty first; a detach the engine refuses throws fb::DbError).
    void open_connections();
    void close_connections();
    // Closes the grids' datasets, ending their cursors.
    void end_results();
};

extern Tdm* dm;
