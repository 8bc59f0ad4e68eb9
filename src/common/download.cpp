/*
 * Downloads an http or https address to a file while the caller waits. A worker thread runs the
 * transfer with its own event loop and hands back an error text, empty on success. The body goes
 * to a temporary file that replaces the target only when everything succeeded. The caller's thread
 * turns an error text into a message box and -1.
 */
#include "common/download.h"

#include "common/msgbox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>
#include <thread>

namespace {
// Runs on a thread of its own so the caller's thread needs no event loop and no loop is nested in it.
std::string fetch(const std::string& url, const std::string& path, int timeout_ms)
{
    const QUrl u(QString::fromStdString(url));
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != "http" && scheme != "https"))
        return "Protocol \"" + scheme.toStdString() + "\" is unknown";

    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString().toStdString();

    QEventLoop loop;
    QNetworkAccessManager nam;
    QNetworkRequest req(u);
    // Counts time without any transfer, so a slow but steady download may run longer than
    // timeout_ms.
    req.setTransferTimeout(timeout_ms);
    QNetworkReply* reply = nam.get(req);
    std::string write_err;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        if (write_err.empty() && out.write(reply->readAll()) < 0) {
            write_err = out.errorString().toStdString();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit the signal again, and the loop would never
    // quit.
    if (!reply->isFinished())
        loop.exec();
    // Takes the bytes still buffered when the reply finished.
    if (write_err.empty() && reply->bytesAvailable() > 0 && out.write(reply->readAll()) < 0)
        write_err = out.errorString().toStdString();

    const QVariant st = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = st.isValid() ? st.toInt() : 0;
    const std::string status_line = "HTTP " + std::to_string(code) + " "
        + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
    if (st.isValid()) {
        // Nothing reads it; it lands beside the target, never in whatever the working folder is.
        QFile hdr(QFileInfo(QString::fromStdString(path)).absolutePath() + "/http_header.txt");
        // A header file that can't be opened is skipped and doesn't fail the download.
        if (hdr.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            hdr.write(QByteArray::fromStdString(status_line) + "\r\n");
            for (const auto& [k, v] : reply->rawHeaderPairs())
                hdr.write(k + ": " + v + "\r\n");
        }
    }

    // The order matters: a failed write aborts the reply, which would otherwise read as a timeout.
    // A 404 reports its status line, and its body, already written, is dropped. A timeout_ms of
    // 30000 reads "30 s", 1500 reads "1500 ms".
    std::string err;
    if (!write_err.empty())
        err = write_err;
    else if (st.isValid() && (code < 200 || code > 299))
        err = status_line;
    else if (reply->error() == QNetworkReply::OperationCanceledError)
        err = "No reply within "
            + (timeout_ms % 1000 == 0 ? std::to_string(timeout_ms / 1000) + " s" : std::to_string(timeout_ms) + " ms");
    else if (reply->error() != QNetworkReply::NoError)
        err = reply->errorString().toStdString();
    delete reply;

    if (!err.empty()) {
        out.cancelWriting();
        return err;
    }
    if (!out.commit())
        return out.errorString().toStdString();
    return {};
}
}

int download_file(const std::string& url, const std::string& path, int timeout_ms)
{
    std::string err;
    if (!QCoreApplication::instance()) {
        err = "no application object";
    } else {
        // The join keeps the captured references alive and lets err be read without a lock.
        std::thread t([&] { err = fetch(url, path, timeout_ms); });
        t.join();
    }
    if (err.empty())
        return 0;
    msg_box("HTTP DownLoad Error\n" + err);
    return -1;
}
