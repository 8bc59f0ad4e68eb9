#pragma once
#include <QObject>
#include <QTimer>

// From run state 9 on (a quit, SIGTERM, the session's end, the quit after an update pass) no dialog may
// keep the shutdown waiting: every modal dialog and box is closed as Cancel, those open at that moment
// and those that open later (their own loops return, so the code around them runs on to the quit).
class TQuitDialogs : public QObject {
    Q_OBJECT
public:
    explicit TQuitDialogs(QObject* parent = nullptr);

    // Closes every visible modal dialog with reject(); returns how many.
    static int close_modal_dialogs();

private:
    QTimer timer_; // also runs inside the dialogs' own loops
};
