// A fresh, empty program folder for tests of the settings code: the
// program-wide state of the application shell and the settings services
// start afresh and gAppPath points at a temporary folder.
#pragma once
#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "platform/codepage.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        resetAppGlobals();
        resetSettingsServices();
        appGlobals().gAppPath = m_dir.path() + QLatin1Char('/');
        // What a run keeps for the next start stays in the test's folder.
        m_env.set("CORVANE_STATE_DIR", QFile::encodeName(path(QStringLiteral("state"))));
    }
    void TearDown() override
    {
        resetSettingsServices();
        resetAppGlobals();
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Writes a file of the program folder from UTF-8 text, stored as code
    // page 936 with CR LF line ends, as the program's INI files are.
    void writeIni(const QString& name, const QString& text)
    {
        QString crlf = text;
        crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
        writeBytes(name, codepage::toAnsi(crlf));
    }
    void writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString full = path(name);
        QDir().mkpath(QFileInfo(full).path());
        writeFile(full, bytes);
    }
    QByteArray readBytes(const QString& name) const { return readFile(path(name)); }
    // A file of the program folder as text, line ends made "\n".
    QString readIni(const QString& name) const
    {
        return codepage::fromAnsi(readBytes(name)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    // A file of the source tree's resources folder, as shipped.
    static QByteArray sourceResource(const char* name)
    {
        return readFile(QStringLiteral(CORVANE_SOURCE_DIR "/resources/") + QLatin1String(name));
    }

    QTemporaryDir m_dir;
    ScopedEnv m_env;
};
