// A real main window whose program folder holds the shipped menus, bar
// pictures and themes, with a tarnwick.ini written by the test.
#pragma once
#include "MainWindowTestEnv.h"
#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "platform/codepage.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "uikit/UikitGlobals.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class BarsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        beginMainWindowTest(dir, env);
        // The built program folder: menus, pictures (the bars' strips are
        // rendered there by the build) and the themes with their strips.
        for (const char* sub : {"menus", "res", "theme"}) copyTree(QString::fromLatin1(sub));
    }
    void TearDown() override
    {
        closeWindow();
        resetProgramState();
    }

    // Writes tarnwick.ini (UTF-8 text, stored as code page 936).
    void writeIni(const QString& text)
    {
        QString crlf = text;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        writeFile(dir.filePath(QStringLiteral("tarnwick.ini")), codepage::toAnsi(crlf));
    }
    QString readIni() const
    {
        return codepage::fromAnsi(readFile(dir.filePath(QStringLiteral("tarnwick.ini"))));
    }

    // Creates, loads and shows the window (the first page is a blank one).
    MDIFrmMain& openWindow()
    {
        main = std::make_unique<MDIFrmMain>();
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->resize(1000, 700);
        main->show();
        return *main;
    }
    // Closes the window as a shut-down does (no question asked).
    void closeWindow()
    {
        if (!main) return;
        main->gIsUnload = 1;
        main->close();
        main.reset();
        resetMainGlobals();
    }

    QTemporaryDir dir;
    ScopedEnv env;
    std::unique_ptr<MDIFrmMain> main;

private:
    void copyTree(const QString& sub)
    {
        const QString from = QStringLiteral(CORVANE_BINARY_DIR "/bin/") + sub;
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString to = dir.filePath(sub + file.mid(from.size()));
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(file, to);
        }
    }
};
