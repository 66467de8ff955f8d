// The download tests' fixture: the page-window fixture with two origins, a
// temporary home whose download folder is "下载", the browser's download
// services, and no download window left after a test.
#pragma once
#include "TwoOriginFixture.h"

#include "app/mDownloads.h"
#include "platform/webctl_Download.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <memory>

class DownloadFolderTest : public TwoOriginTest {
protected:
    static void SetUpTestSuite()
    {
        TwoOriginTest::SetUpTestSuite();
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        InstallDownloadServices();
    }
    void SetUp() override
    {
        TwoOriginTest::SetUp();
        home = std::make_unique<TempHome>();
        folder = home->path() + QStringLiteral("/下载");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile dirs(home->path() + QStringLiteral("/.config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    }
    void TearDown() override
    {
        for (webctl::DownloadWindow* w : webctl::Downloads::instance()->Windows()) {
            w->cancelDownload();
            delete w;
        }
        TwoOriginTest::TearDown();
        home.reset();
    }

    // Every name in the download folder, hidden ones too.
    QStringList inFolder() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    std::unique_ptr<TempHome> home;
    QString folder;
};
