// The database commands: the status and maintenance windows and the trailing-blank clean-up.
#include "common/settings.h"
#include "screens/dbstatwin.h"
#include "screens/mdichild.h"
#include "screens/mntwin.h"
#include "shell/blankclean.h"
#include "shell/mainwindow.h"

#include <QMdiArea>

namespace {

// The child window rule: a new window takes its stored place (or opens maximised), an open one is
// only brought forward.
template <class W> void open_child(QMdiArea* mdi, W* open_one, const TChildPlace& place)
{
    W* w = open_one;
    if (!w) {
        w = new W;
        mdi->addSubWindow(w);
        mdi_child_place(mdi, w, place);
    }
    mdi_child_show(mdi, w);
}

} // namespace

void Tf_main::mi_dbinfoClick()
{
    TSettings s = settings_snapshot();
    open_child(mdi, f_dbstat, { s.dbstat_left, s.dbstat_top, s.dbstat_width, s.dbstat_height });
}

void Tf_main::mi_mntClick()
{
    TSettings s = settings_snapshot();
    open_child(mdi, f_mnt, { s.mnt_left, s.mnt_top, s.mnt_width, s.mnt_height });
}

void Tf_main::mi_fldspclrClick()
{
    fld_space_clear();
}
