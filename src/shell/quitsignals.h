#pragma once
#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGHUP (the Linux form of the session's end) and SIGINT reach the event loop through a
// pipe written by the signal handler (the only thing a handler may safely do) and a socket notifier.
class TQuitSignals : public QObject {
    Q_OBJECT
public:
    explicit TQuitSignals(QObject* parent = nullptr);
    ~TQuitSignals() override;

signals:
    void quit_requested();

private:
    QSocketNotifier* notifier_ = nullptr;
};
