// Bold texts (the current tab's caption) are drawn in a face that has a bold
// weight of its own, never in bold made up from a regular face.
#include "platform/gdi.h"
#include "support/QStringPrinter.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace {

bool hasOwnBold(const QString& family)
{
    for (const QString& style : QFontDatabase::styles(family))
        if (QFontDatabase::weight(family, style) >= QFont::DemiBold)
            return true;
    return false;
}

TEST(BoldText, SongFaceBoldHasARealBoldWeight)
{
    using namespace gdi;
    const QFont regular = CreateFont(12, 0, GB2312_CHARSET, QStringLiteral("宋体"))->font;
    const QFont bold = CreateFont(12, FW_BOLD, GB2312_CHARSET, QStringLiteral("宋体"))->font;
    // The regular text keeps the Song face.
    EXPECT_EQ(regular.family(), ResolveFaceName(QStringLiteral("宋体")));
    EXPECT_TRUE(bold.bold());
    EXPECT_TRUE(hasOwnBold(bold.family())) << bold.family().toStdString();
    const QFontInfo shown(bold);
    EXPECT_EQ(shown.family(), bold.family());
    EXPECT_TRUE(shown.bold());
    // A face with a bold of its own keeps it.
    EXPECT_EQ(BoldFaceFamily(QStringLiteral("Noto Sans CJK SC")), QStringLiteral("Noto Sans CJK SC"));
}

} // namespace
