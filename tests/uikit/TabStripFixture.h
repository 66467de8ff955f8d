// A program folder of its own for tab strip tests: the tab artwork copied
// from resources/tabs, the icon resources the build rendered (the close
// boxes), a tarnwick.ini the test can write, fresh globals.
#pragma once
#include "support/TestFiles.h"
#include "app/AppGlobals.h"
#include "platform/gdi.h"
#include "mainstate/MainGlobals.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

class TabStripEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppGlobals();
        resetMainGlobals();
        ASSERT_TRUE(m_dir.isValid());
        appGlobals().gAppPath = m_dir.path() + "/";
        copyFolder(QStringLiteral(CORVANE_SOURCE_DIR "/resources/tabs"), m_dir.filePath("tabs"));
        copyFolder(QStringLiteral(CORVANE_BINARY_DIR "/bin/icons"), m_dir.filePath("icons"));
    }
    void TearDown() override
    {
        resetAppGlobals();
        resetMainGlobals();
    }

    // Writes [Visual] IsTabCloseVi of the program's tarnwick.ini.
    void setTabCloseVi(int value)
    {
        QFile f(m_dir.filePath("tarnwick.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Visual]\r\nIsTabCloseVi=%1\r\n").arg(value).toLatin1());
    }

    QString programFolder() const { return m_dir.path() + "/"; }

    QTemporaryDir m_dir;
};

// A bitmap picture of w x h in one colour.
inline gdi::PictureRef SolidBitmapPicture(int w, int h, QColor c)
{
    gdi::HBITMAP bmp = gdi::CreateColorBitmap(w, h);
    bmp->image.fill(c.rgb());
    return gdi::PictureFromBitmap(bmp);
}

// Waits, running the event loop, until the condition holds; a GoogleTest
// failure when it does not within the time (Qt's QTRY macros only return).
#define TAB_WAIT_FOR(cond) \
    ASSERT_TRUE(WaitFor([&] { return bool(cond); }, 10000)) << "timed out waiting for " #cond

inline QRgb Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }
inline QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFFu; }
