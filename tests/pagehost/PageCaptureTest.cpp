// Saving a page as a picture: what the result says for each kind of file
// name, and the saved picture.
#include "PageHostFixture.h"

#include "pagehost/frmBrowser.h"
#include "pagehost/mPageCapture.h"
#include "support/DialogDriver.h"
#include "support/Wait.h"

#include <QImageReader>
#include <QMessageBox>

namespace {

// Loads a plain green page, waits until the engine has really drawn it, then saves it under
// several file names and checks the result code together with the file on disk. The visible area
// captured for the wait also supplies the expected height of the visible-only picture. A last call
// without a page must still report back.
class PageCapture : public PageHostTest {};

TEST_F(PageCapture, ResultFollowsTheFileName)
{
    // With the margin at 0, the 1800 pixel block alone sets the document's height, which is where
    // the 1800 expected for whole.bmp comes from.
    server->setPage("/shot", "<html><body style='margin:0;background:#00ff00'>"
                             "<div style='height:1800px'></div></body></html>");
    frmBrowser* page = main->page(open("/shot"));
    ASSERT_TRUE(page);
    // The first frame may come after the document is complete.
    ASSERT_TRUE(WaitFor(
        [&] {
            const QImage shown = page->webMe()->CaptureVisibleArea();
            return !shown.isNull() && shown.pixelColor(20, 20) == QColor(0, 255, 0);
        },
        kWait));
    const struct {
        const char* name;
        bool visibleOnly;
        int result;
        int height; // of the saved picture; 0: nothing saved
    } cases[] = {
        {"visible.png", true, 2, -1},
        {"whole.bmp", false, 2, 1800},
        {"noextension", true, 0, 0},
        {"dotted.folder/noextension", false, 0, 0},
        {"unknown.xyz", true, 1, 0},
    };
    // The folder exists, so result 0 comes from the name: a dot in the folder must not pass for an
    // extension.
    QDir(dir.path()).mkpath(QStringLiteral("dotted.folder"));
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        // The answer is armed before the save, because the box would otherwise wait for a user.
        if (c.result == 1)
            answerNextModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
        // No result is negative, so -1 means the callback has not run yet.
        int result = -1;
        SavePageAsImage(page->webMe(), file, c.visibleOnly, [&](int r) { result = r; });
        ASSERT_TRUE(WaitFor([&] { return result >= 0; }, kWait)) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        const QImage saved = QImageReader(file).read();
        if (c.height == 0) {
            EXPECT_TRUE(saved.isNull()) << c.name;
            continue;
        }
        ASSERT_FALSE(saved.isNull()) << c.name;
        EXPECT_EQ(saved.height(), c.height < 0 ? page->webMe()->CaptureVisibleArea().height() : c.height) << c.name;
        EXPECT_EQ(saved.pixelColor(20, 20), QColor(0, 255, 0)) << c.name;
    }
    int result = -1;
    SavePageAsImage(nullptr, dir.filePath(QStringLiteral("none.png")), true, [&](int r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result >= 0; }, kWait));
    EXPECT_EQ(result, 0);
}

} // namespace
