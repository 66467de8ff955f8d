// A picture of a window on a screen with two device pixels to the logical
// one: the running test is run again in a process of its own with
// QT_SCALE_FACTOR=2, where it saves its picture instead of checking it, and
// the two pictures are compared.
#pragma once
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// In the scaled process: saves the picture where the first process wants
// it and returns true (the test then ends there).
inline bool SavedForScaledRun(const QImage& picture)
{
    const QByteArray out = qgetenv("CORVANE_RENDER_TO");
    if (out.isEmpty())
        return false;
    EXPECT_TRUE(picture.save(QString::fromLocal8Bit(out)));
    return true;
}

// Runs the current test scaled and returns its picture (null on failure).
inline QImage RenderScaled()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scaled.png"));
    QProcess scaled;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("CORVANE_RENDER_TO"), file);
    scaled.setProcessEnvironment(env);
    scaled.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                             QLatin1String(test->name()))});
    if (!scaled.waitForFinished(120000) || scaled.exitCode() != 0) {
        ADD_FAILURE() << "the scaled run failed: " << scaled.readAllStandardOutput().constData();
        return {};
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// How the scaled picture (twice the size) stands to the one-to-one picture:
// the blocks of 2 x 2 device pixels that are not one colour (none in a
// picture merely blown up from one-to-one), and the mean difference per
// colour channel between each block's mean and its one-to-one pixel.
struct ScaledComparison {
    int detailedBlocks = 0;
    double meanDifference = 0;
};

inline ScaledComparison CompareScaled(const QImage& one, const QImage& two)
{
    ScaledComparison c;
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    const QImage b = two.convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.size() != a.size() * 2)
        return {-1, 255};
    long long difference = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p[4] = {b.pixel(2 * x, 2 * y), b.pixel(2 * x + 1, 2 * y), b.pixel(2 * x, 2 * y + 1),
                               b.pixel(2 * x + 1, 2 * y + 1)};
            if (p[0] != p[1] || p[0] != p[2] || p[0] != p[3])
                ++c.detailedBlocks;
            for (int shift : {0, 8, 16}) {
                int sum = 0;
                for (QRgb q : p)
                    sum += int(q >> shift & 0xFF);
                difference += qAbs(sum / 4 - int(a.pixel(x, y) >> shift & 0xFF));
            }
        }
    c.meanDifference = double(difference) / (3.0 * a.width() * a.height());
    return c;
}
