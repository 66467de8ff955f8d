// The start's hold of the main window's repaints: a change of the window's
// own widgets waits for a frame of a page in it, for the first input or for
// the hold's end, and a page's frames are drawn during the hold.
#include "mainwindow/mFirstPaint.h"
#include "support/Wait.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

class CountingLabel : public QLabel {
public:
    using QLabel::QLabel;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        QLabel::paintEvent(e);
    }
};

// A shown window with a label; the label's text changes under a hold that
// only input or its limit ends.
class FirstPaintGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        layout->addWidget(label);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Starts a hold and changes the label; the window's repaint request that
    // follows is handed over at once.
    void holdAndChange(int limitMs)
    {
        hold = new firstpaint::RepaintHold(&window, limitMs);
        paintsBefore = label->paints;
        label->setText(QStringLiteral("after"));
        deliverRepaint();
    }
    void deliverRepaint() { QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest); }
    bool labelRepainted() const { return label->paints > paintsBefore; }

    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    CountingLabel* label = new CountingLabel(QStringLiteral("before"), &window);
    QPointer<firstpaint::RepaintHold> hold;
    int paintsBefore = 0;
};

constexpr int kLong = 600000;

TEST_F(FirstPaintGui, AChangeWaitsUntilTheFirstInput)
{
    holdAndChange(kLong);
    EXPECT_FALSE(labelRepainted());
    QTest::keyClick(&window, Qt::Key_A);
    deliverRepaint();
    EXPECT_TRUE(labelRepainted());
    EXPECT_TRUE(WaitFor([&] { return hold.isNull(); }));
}

TEST_F(FirstPaintGui, TheHoldEndsAtItsLimit)
{
    holdAndChange(50);
    EXPECT_FALSE(labelRepainted());
    EXPECT_TRUE(WaitFor([&] { return labelRepainted() && hold.isNull(); }));
}

TEST_F(FirstPaintGui, APageFrameIsDrawnWithTheKeptChange)
{
    auto* view = new QWebEngineView(&window);
    layout->addWidget(view);
    bool loaded = false;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [&] { loaded = true; });
    view->setHtml(QStringLiteral("<html><body>first</body></html>"));
    ASSERT_TRUE(WaitFor([&] { return loaded; }, 30000));
    holdAndChange(kLong);
    EXPECT_FALSE(labelRepainted());
    view->setHtml(QStringLiteral("<html><body style='background: rgb(0, 160, 0)'>page</body></html>"));
    EXPECT_TRUE(WaitFor([&] { return labelRepainted(); }, 30000));
    EXPECT_FALSE(hold.isNull());
}

} // namespace
