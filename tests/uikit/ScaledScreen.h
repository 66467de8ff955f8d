// Pictures of what the program draws on a screen with two device pixels to
// the logical one: the running test is run again in a process of its own
// with QT_SCALE_FACTOR=2, where it hands its picture over instead of checking
// it, and the test compares that picture with its own one-to-one picture.
#pragma once
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// In the scaled process: checks that the picture holds the screen's pixels
// (device pixel ratio 2, twice the logical size each way), saves it where
// the first process wants it and returns true; the test then ends there.
// False in the first process.
inline bool SavedForScaledRun(const QPixmap& picture, const QSize& logicalSize)
{
    const QByteArray out = qgetenv("CORVANE_RENDER_TO");
    if (out.isEmpty())
        return false;
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.size(), logicalSize * 2);
    EXPECT_TRUE(picture.save(QString::fromLocal8Bit(out)));
    return true;
}

// Runs the current test again with QT_SCALE_FACTOR=2 and returns its
// picture (null, with a failure, when that run failed).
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
    scaled.setProcessChannelMode(QProcess::MergedChannels);
    scaled.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                             QLatin1String(test->name()))});
    if (!scaled.waitForFinished(240000) || scaled.exitStatus() != QProcess::NormalExit || scaled.exitCode() != 0) {
        ADD_FAILURE() << "the scaled run failed:\n" << scaled.readAll().constData();
        return {};
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// A step between two pixels of one 2 x 2 block larger than this is detail
// of its own: blowing a picture up copies each pixel into a block of one
// colour, and smooth scaling puts at most a quarter of the step between
// two neighbouring pixels (at most 64) between the pixels of a block.
constexpr int kSharpStep = 96;

// How a picture of twice the pixels stands to the one-to-one picture, over
// the area both cover:
// - sharpBlocks: blocks of 2 x 2 pixels with a step larger than kSharpStep
//   in a colour channel (none in a picture that is the one-to-one picture
//   blown up, smoothly or not);
// - meanDifference: the mean difference per colour channel between each
//   block's mean and its one-to-one pixel (small when the layout matches);
// - compared: how many one-to-one pixels were compared (0 when a picture is
//   missing).
struct ScaledComparison {
    int sharpBlocks = 0;
    double meanDifference = 255;
    int compared = 0;
};

inline ScaledComparison CompareScaled(const QImage& one, const QImage& two)
{
    ScaledComparison c;
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    const QImage b = two.convertToFormat(QImage::Format_RGB32);
    const int w = qMin(a.width(), b.width() / 2), h = qMin(a.height(), b.height() / 2);
    if (a.isNull() || b.isNull() || w <= 0 || h <= 0)
        return c;
    long long difference = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p[4] = {b.pixel(2 * x, 2 * y), b.pixel(2 * x + 1, 2 * y), b.pixel(2 * x, 2 * y + 1),
                               b.pixel(2 * x + 1, 2 * y + 1)};
            for (int shift : {0, 8, 16}) {
                int low = 255, high = 0;
                for (QRgb q : p) {
                    low = qMin(low, int(q >> shift & 0xFF));
                    high = qMax(high, int(q >> shift & 0xFF));
                }
                if (high - low > kSharpStep) {
                    ++c.sharpBlocks;
                    break;
                }
            }
            for (int shift : {0, 8, 16}) {
                int sum = 0;
                for (QRgb q : p)
                    sum += int(q >> shift & 0xFF);
                difference += qAbs(sum / 4 - int(a.pixel(x, y) >> shift & 0xFF));
            }
        }
    c.compared = w * h;
    c.meanDifference = double(difference) / (3.0 * w * h);
    return c;
}

// The smallest rectangle holding every pixel that differs clearly (by more
// than 48 in a colour channel) from the picture's top-left pixel.
inline QRect ContentBox(const QImage& picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    if (img.isNull())
        return {};
    const QRgb ground = img.pixel(0, 0);
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAbs(qRed(p) - qRed(ground)) > 48 || qAbs(qGreen(p) - qGreen(ground)) > 48 ||
                qAbs(qBlue(p) - qBlue(ground)) > 48)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// True when the content of the picture with twice the pixels stands where
// that of the one-to-one picture stands, to a logical pixel on each side.
inline bool SameContentBox(const QImage& one, const QImage& two)
{
    const QRect a = ContentBox(one), b = ContentBox(two);
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QRect half(QPoint(b.left() / 2, b.top() / 2), QPoint(b.right() / 2, b.bottom() / 2));
    return qAbs(a.left() - half.left()) <= 1 && qAbs(a.top() - half.top()) <= 1 &&
           qAbs(a.right() - half.right()) <= 1 && qAbs(a.bottom() - half.bottom()) <= 1;
}
