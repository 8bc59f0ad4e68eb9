#pragma once
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <string>

class QMenu;

// Whether the desktop has a notification area now (it may come and go). Tests replace the probe;
// empty: the platform's answer.
bool tray_available();
void set_tray_probe(std::function<bool()> probe);

// The program's one notification icon. The object lives as long as the main window, so a late
// caller (a backup command, an update thread that outlived the shutdown) finds it; after the
// removal every change is ignored.
class TTray : public QObject {
    Q_OBJECT
public:
    explicit TTray(QObject* parent = nullptr);

    // op 0 puts the icon up, 1 changes picture and tip; a change before the add shows nothing.
    void set(const QIcon& icon, int img, const std::string& tip, int op);
    void del();
    void set_menu(QMenu* menu);

    bool shown() const { return added_ && !deleted_; }
    // The icon is up and the desktop has a notification area that shows it.
    bool reachable() const { return shown() && tray_available(); }
    int img() const { return img_; }
    const std::string& tip() const { return tip_; }

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);
    // The icon was added but the desktop has no notification area to show it.
    void no_tray();

private:
    QSystemTrayIcon* icon_;
    bool added_ = false;
    bool deleted_ = false;
    int img_ = -1;
    std::string tip_;
};

// The tip as the platform holds it: at most 127 bytes of CP932, never half a double-byte character.
std::string tray_tip(const std::string& tip);

// The icon of the main window with entry img of its img_icon. op 0 adds (UI thread; from another
// thread it is posted), op 1 changes it through the UI bridge from any thread.
void tray_icon_set(int img, const std::string& tip, int op);
void tray_icon_del();
