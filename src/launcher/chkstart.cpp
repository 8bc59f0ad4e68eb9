#include "launcher/chkstart.h"

#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <unistd.h>

int start_detached(const QString& program)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments({});
    if (p.startDetached())
        return 0;
    // QProcess reports the failed call as "<call>: <system error text>"; recover the number from it.
    const QString err = p.errorString();
    for (int e = 1; e < 256; ++e)
        if (err.endsWith(QStringLiteral(": ") + qt_error_string(e)))
            return e;
    const QByteArray path = QFileInfo(program).absoluteFilePath().toLocal8Bit();
    if (::access(path.constData(), X_OK) != 0)
        return errno;
    return ENOEXEC;
}
