// Small file helpers for tests: write bytes to a file, read a file whole.
#pragma once
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "support/ProgramFolder.h"

// Writes `bytes` as the whole file (a test failure when it cannot).
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The whole file; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies the files of a folder of the source tree's resources (such as
// "menus" or "res/gif") into the same folder under `programFolder`.
inline void copyShippedResources(const QString& programFolder, const QString& sub)
{
    QDir().mkpath(programFolder + QLatin1Char('/') + sub);
    QDir src(QStringLiteral(CORVANE_SOURCE_DIR "/resources/") + sub);
    for (const QString& f : src.entryList(QDir::Files))
        QFile::copy(src.filePath(f), programFolder + QLatin1Char('/') + sub + QLatin1Char('/') + f);
}
