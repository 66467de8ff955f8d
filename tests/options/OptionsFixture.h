// The options dialog over a program folder that holds the shipped settings
// file, loaded as a start loads it, with no main window: the pages edit the
// program-wide settings and write them through the settings save.
#pragma once
#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mSearchBox.h"
#include "options/OptionPage.h"
#include "options/frmOption.h"
#include "platform/cmnctrl_views.h"
#include "support/DialogDriver.h"
#include "support/ScopedEnv.h"
#include "support/SettingsFixture.h"
#include "support/StartupSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTreeWidgetItem>

class OptionsFixture : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        resetMainGlobals();
        env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(path(QStringLiteral("registry"))));
        settingsServices().loadSearchUrlList = [] { LoadSearchUrlList(); };
        settingsServices().saveSearchUrlList = [] { return SaveSearchUrlList(); };
        writeBytes(QStringLiteral("tarnwick.ini"), sourceResource("def_tarnwick.ini"));
        LoadStartupSettings();
    }
    void TearDown() override
    {
        if (frmOption* f = CurrentOptionFrame())
            f->close();
        flush();
        resetMainGlobals();
        SettingsFixture::TearDown();
    }
    // Runs the deferred deletions of closed windows.
    static void flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    frmOption* open()
    {
        frmOption* f = ShowOptionFrame(nullptr);
        EXPECT_TRUE(f);
        return f;
    }
    // Chooses the tree item at position 0..15 as a click would.
    static void choose(frmOption* f, int position)
    {
        f->TreeView()->setCurrentItem(reinterpret_cast<QTreeWidgetItem*>(f->TreeItemAt(position)));
    }
    template <class T>
    static T* control(frmOption* f, int page, const char* name)
    {
        OptionPage* p = f->PageAt(page);
        T* c = p ? p->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_TRUE(c) << name;
        return c;
    }
    // Clicks a button and answers the message box it may show with OK.
    static void clickAndConfirm(QAbstractButton* button)
    {
        answerNextModal<QMessageBox>([](QMessageBox* box) {
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
        });
        button->click();
        flush();
    }
    QString key(const char* section, const char* name) const
    {
        cINIFile ini;
        ini.IniFile = path(QStringLiteral("tarnwick.ini"));
        return ini.ReadKey(QString::fromLatin1(section), QString::fromLatin1(name), QStringLiteral("<missing>"));
    }

    ScopedEnv env;
};
