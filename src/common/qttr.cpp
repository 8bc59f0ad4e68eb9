#include "common/qttr.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

bool load_qt_translation(const std::string& dir)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    auto* t = new QTranslator(app);
    const QString from = dir.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : QString::fromStdString(dir);
    if (!t->load(QStringLiteral("qtbase_ja"), from)) {
        delete t;
        return false;
    }
    // One for the whole run, owned by the application: a second call adds nothing.
    static QPointer<QTranslator> installed;
    if (installed) {
        delete t;
        return true;
    }
    if (!QCoreApplication::installTranslator(t)) {
        delete t;
        return false;
    }
    installed = t;
    return true;
}
