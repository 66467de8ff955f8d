// The main window's close: when the user's close asks first, the
// confirmation window's keys and buttons, and the about window's links.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "mainwindow/frmAbout.h"
#include "mainwindow/frmUnload.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

namespace {

class CloseConfirmation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
    }
    void TearDown() override
    {
        if (main) {
            main->gIsUnload = 1;
            main->close();
            delete main.data();
        }
        resetMainGlobals();
    }
    // A fresh main window with this many blank pages.
    void openMain(int pages)
    {
        resetMainGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        main = new MDIFrmMain;
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->show();
        // The start's save, which the window's showing issues.
        main->FinishStartSave();
        for (int i = 1; i < pages; ++i) {
            bool back = false;
            main->NewWebbrowser(QStringLiteral("about:blank"), nullptr, back, false, -1, false);
        }
    }
    void write(const QString& section, const QString& key, const QString& value)
    {
        cINIFile f;
        f.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
        f.WriteKey(section, key, value);
    }
    QString read(const QString& section, const QString& key)
    {
        cINIFile f;
        f.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
        return f.ReadKey(section, key, QStringLiteral("<none>"));
    }
    // The close the user asks for (close box, Alt+F4): a spontaneous event.
    bool userClose()
    {
        QCloseEvent e;
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(main, &e); // sendEvent would make it a program's event

        return e.isAccepted();
    }
    frmUnload* question() const { return main ? main->findChild<frmUnload*>() : nullptr; }

    QTemporaryDir dir;
    ScopedEnv env;
    QPointer<MDIFrmMain> main;
};

TEST_F(CloseConfirmation, OnlyAUserCloseOfSeveralPagesWithIsUnloadZeroAsks)
{
    struct Case {
        int pages;
        const char* isUnload; // nullptr: no key
        int gIsUnload;
        bool byUser;
        bool asks;
    };
    const Case cases[] = {
        {1, "0", 0, true, false}, // one page never asks
        {2, "0", 0, true, true},
        {2, "1", 0, true, false},
        {2, nullptr, 0, true, false}, // a missing key reads 1
        {2, "0", 1, true, false},     // the updater marked the close
        {2, "0", 0, false, false},    // a close from program code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, IsUnload " << (c.isUnload ? c.isUnload : "none")
                                        << ", gIsUnload " << c.gIsUnload << (c.byUser ? ", user" : ", program"));
        QFile::remove(dir.filePath(QStringLiteral("tarnwick.ini")));
        openMain(c.pages);
        if (c.isUnload)
            write(QStringLiteral("Unload"), QStringLiteral("IsUnload"), QLatin1String(c.isUnload));
        main->gIsUnload = c.gIsUnload;
        bool accepted;
        if (c.byUser) {
            accepted = userClose();
        } else {
            accepted = main->close();
        }
        EXPECT_EQ(accepted, !c.asks);
        EXPECT_EQ(question() && question()->isVisible(), c.asks);
        // A close that went on ran the shut-down: the crash marker is back.
        EXPECT_EQ(read(QStringLiteral("General"), QStringLiteral("IsNormal")), c.asks ? QStringLiteral("1") : QStringLiteral("0"));
        TearDown();
    }
}

TEST_F(CloseConfirmation, BoxesWriteAtOnceNoKeepsTheBrowserYesClosesIt)
{
    openMain(2);
    write(QStringLiteral("Unload"), QStringLiteral("IsUnload"), QStringLiteral("0"));
    ASSERT_FALSE(userClose());
    frmUnload* q = question();
    ASSERT_TRUE(q);
    // Shown while [Unload] has no IsLoadLastPage: the box reads it as 1.
    EXPECT_TRUE(q->Chk_LastPage()->isChecked());
    EXPECT_FALSE(q->Chk_unload()->isChecked());

    q->Chk_unload()->click();
    EXPECT_EQ(read(QStringLiteral("Unload"), QStringLiteral("IsUnload")), QStringLiteral("1"));
    q->Chk_LastPage()->click();
    EXPECT_EQ(read(QStringLiteral("Unload"), QStringLiteral("IsLoadLastPage")), QStringLiteral("0"));

    // No: the browser stays, and the next close does not ask (the key was
    // written at the click).
    q->Command2()->click();
    EXPECT_TRUE(WaitFor([&] { return !question() || !question()->isVisible(); }));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(mainGlobals().gPageCount, 2);

    write(QStringLiteral("Unload"), QStringLiteral("IsUnload"), QStringLiteral("0"));
    ASSERT_FALSE(userClose());
    ASSERT_TRUE(question());
    // Yes: the main window closes without asking again.
    question()->Command1()->click();
    EXPECT_EQ(main->gIsUnload, 1);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(read(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
}

TEST(AboutWindow, LinksTurnRedUnderTheMouseAndBlueOverTheBackground)
{
    frmAbout about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    auto colour = [](QLabel* l) { return l->palette().color(QPalette::WindowText); };
    for (QLabel* l : {about.Label5(), about.Label6(), about.Label7()}) {
        EXPECT_EQ(colour(l), QColor(0, 0, 255));
        EXPECT_FALSE(l->font().underline());
    }
    // From one link straight onto another: the first stays red.
    QMouseEvent over5(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(about.Label5(), &over5);
    QMouseEvent over6(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(about.Label6(), &over6);
    EXPECT_EQ(colour(about.Label5()), QColor(255, 0, 0));
    EXPECT_EQ(colour(about.Label6()), QColor(255, 0, 0));
    EXPECT_TRUE(about.Label6()->font().underline());
    // Over the window's background: every link is blue again.
    const QPoint background(1, 1);
    ASSERT_FALSE(about.childAt(background) && about.childAt(background)->inherits("QLabel"));
    QMouseEvent away(QEvent::MouseMove, QPointF(background), QPointF(about.mapToGlobal(background)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&about, &away);
    for (QLabel* l : {about.Label5(), about.Label6(), about.Label7()}) {
        EXPECT_EQ(colour(l), QColor(0, 0, 255));
        EXPECT_FALSE(l->font().underline());
    }
}

} // namespace
