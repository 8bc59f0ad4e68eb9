#include "common/qttr.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <cstring>

namespace {

// The texts of the file dialogs' type column for what is not a file (a file's type is its MIME
// comment, already in the user's language): qtbase_ja has none of them.
class FileTypeTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        static const struct {
            const char *en, *ja;
        } texts[] = { { "Drive", "ドライブ" }, { "Folder", "フォルダ" }, { "Unknown", "不明" } };
        if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        for (const auto& t : texts)
            if (std::strcmp(source, t.en) == 0)
                return QString::fromUtf8(t.ja);
        return QString();
    }
};

// Each translator once for the whole run, owned by the application: a second call adds nothing.
bool install_once(QPointer<QTranslator>& slot, QTranslator* t)
{
    if (slot) {
        delete t;
        return true;
    }
    if (!QCoreApplication::installTranslator(t)) {
        delete t;
        return false;
    }
    slot = t;
    return true;
}

bool load_qtbase(QCoreApplication* app, const std::string& dir)
{
    auto* t = new QTranslator(app);
    const QString from = dir.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : QString::fromStdString(dir);
    if (!t->load(QStringLiteral("qtbase_ja"), from)) {
        delete t;
        return false;
    }
    static QPointer<QTranslator> installed;
    return install_once(installed, t);
}

} // namespace

bool load_qt_translation(const std::string& dir)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    const bool qtbase = load_qtbase(app, dir);
    // after qtbase_ja, for the words it lacks
    static QPointer<QTranslator> file_types;
    install_once(file_types, new FileTypeTranslator(app));
    return qtbase;
}
