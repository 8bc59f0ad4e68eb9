/*
 * Adds to the database fixture what window code reaches through globals: a program folder with its
 * subfolders, settings with a known history size, and an error display that collects texts. SetUp
 * saves app_dir and the settings before it changes them, and TearDown puts them back before the
 * base class ends.
 */
#pragma once
// A window test on a real database: app_dir in the temporary folder with its SQL/History folders,
// quick retries, error displays recorded.
#include "common/appstate.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "screens/screenutil.h"
#include "support/dmfixture.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <string>
#include <vector>

class ScreenFixture : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is tested here
        // before anything builds on it.
        if (HasFatalFailure())
            return;
        set_retry_pause_ms(1);
        saved_app_dir = app_dir;
        app_dir = tmp.path().toStdString() + "/";
        QDir().mkpath(path("SQL/History"));
        saved = settings_snapshot();
        settings_edit([](TSettings& s) {
            s.history_num = 10;
            s.history_cnt = 0;
        });
        // The lambda holds this, which is why TearDown removes the display before anything else.
        set_error_display([this](const std::string& t) { errors.push_back(t); });
    }
    void TearDown() override
    {
        set_error_display(nullptr);
        settings_edit([this](TSettings& s) { s = saved; });
        app_dir = saved_app_dir;
        DmFixture::TearDown();
    }

    QString path(const std::string& rel) const { return QString::fromStdString(app_dir + rel); }
    QByteArray file_bytes(const std::string& rel) const
    {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void put_file(const std::string& rel, const QByteArray& bytes) const
    {
        QFile f(path(rel));
        // A failed ASSERT_TRUE leaves just this helper, which must return void for it; the calling
        // test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::vector<std::string> errors;
    TSettings saved;
    std::string saved_app_dir;
};
