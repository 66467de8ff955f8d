// The page-window tests with a second origin: a second local test server on
// its own port (origin B, beside the suite's server, origin A), and the
// error log of each test in its program folder.
#pragma once
#include "PageHostFixture.h"

#include <QFile>

class TwoOriginTest : public PageHostTest {
protected:
    static void SetUpTestSuite()
    {
        PageHostTest::SetUpTestSuite();
        serverB = new HttpTestServer;
        ASSERT_TRUE(serverB->start());
    }
    static void TearDownTestSuite()
    {
        delete serverB;
        serverB = nullptr;
        PageHostTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        PageHostTest::SetUp();
        appGlobals().gErrorLog.setLogFile(dir.filePath("Error.Log"));
    }
    QString errorLog() const
    {
        QFile f(dir.filePath("Error.Log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    static inline HttpTestServer* serverB = nullptr;
};
