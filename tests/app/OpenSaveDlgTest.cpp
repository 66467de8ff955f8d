/*
 * Checks how QtFilterFromPairs turns description and pattern pairs into the filter text Qt's file
 * dialog expects, using a table of inputs and results.
 */
#include "app/OpenSaveDlg.h"
#include "support/QStringPrinter.h"
#include <gtest/gtest.h>

namespace {

TEST(FileDialogFilter, PairsBecomeQtFilters)
{
    const QChar nul(0);
    struct Case {
        QString pairs;
        QString qt;
    };
    // Pairs may be split by bars or by NUL characters; once NULs are used, a bar is plain text, as
    // in A|B. Semicolons between patterns become spaces. A description without a partner, or with
    // an empty pattern, is dropped.
    const Case cases[] = {
        {QStringLiteral("*.txt|*.txt|*.*|*.*"), QStringLiteral("*.txt (*.txt);;*.* (*.*)")},
        {QStringLiteral("Text (*.txt)|*.txt"), QStringLiteral("Text (*.txt)")},
        {QStringLiteral("所有文件(*.*)|*.*"), QStringLiteral("所有文件 (*.*)")},
        // Each pattern shows once, also when the description names it.
        {QStringLiteral("Html File(*.html;*.htm)|*.html;*.htm|All File|*.*"),
         QStringLiteral("Html File (*.html *.htm);;All File (*.*)")},
        {QStringLiteral("JPEG|*.jpg;*.jpeg|PNG|*.png"),
         QStringLiteral("JPEG (*.jpg *.jpeg);;PNG (*.png)")},
        {QStringLiteral("JPEG") + nul + QStringLiteral("*.jpg") + nul + QStringLiteral("A|B")
             + nul + QStringLiteral("*.b") + nul + nul,
         QStringLiteral("JPEG (*.jpg);;A|B (*.b)")},
        {QStringLiteral("*.ini|*.ini|odd"), QStringLiteral("*.ini (*.ini)")},
        {QStringLiteral("no pattern|"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtFilterFromPairs(c.pairs), c.qt) << c.pairs.toStdString();
}

} // namespace
