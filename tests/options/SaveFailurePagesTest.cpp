// The options pages over a settings file the system refuses to change, or
// whose folder another program holds: no page says it saved; each says why
// not, logs it, keeps the dialog open and leaves the file's bytes as they
// were.
#include "OptionsFixture.h"
#include "input/plugin/PluginGlobals.h"
#include "platform/lockwait.h"
#include "support/OtherHolder.h"
#include "support/WriteFailures.h"

#include <QFileInfo>
#include <optional>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

using namespace options;

namespace {

struct PageCase {
    const char* name;
    int treePosition;
    int page;
};

class SaveFailurePages : public OptionsFixture {};

TEST_F(SaveFailurePages, NoPageSaysSavedWhenTheSettingsFileCannotBeWritten)
{
    const PageCase cases[] = {
        {"General", 0, General},   {"BlockPop", 1, BlockPop}, {"AddBar", 2, AddBar},
        {"Tab", 4, Tab},           {"Visual", 6, Visual},     {"Theme", 7, Theme},
        {"PageRule", 9, PageRule}, {"Plugin", 12, Plugin},    {"DragDrop", 13, DragDrop},
        {"Favorite", 14, Favorite}, {"Proxy", 15, Proxy},
    };
    appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    // The plug-in list as a start reads it (a list not read is not saved).
    LoadPluginListOnce();
    const QString ini = path(QStringLiteral("tarnwick.ini"));
    // How the file cannot be written: the system refuses to change it, or
    // another program holds its folder (a save the user makes waits a
    // moment here, and never until the holder lets go).
    enum class Why { Unchangeable, FolderHeld };
    for (const Why why : {Why::Unchangeable, Why::FolderHeld}) {
    for (const PageCase& c : cases) {
        SCOPED_TRACE(why == Why::Unchangeable ? "unchangeable" : "folder held");
        SCOPED_TRACE(c.name);
        QFile::remove(path(QStringLiteral("Error.Log")));
        frmOption* f = open();
        ASSERT_TRUE(f);
        choose(f, c.treePosition);
        // Something to write on every page: a changed setting, and on the
        // pages that write only their own keys a changed control (set
        // without a click, which would write at once).
        appGlobals().gPreventPopWindow = appGlobals().gPreventPopWindow == 3 ? 1 : 3;
        if (c.page == Visual) {
            auto* box = f->PageAt(Visual)->findChild<QCheckBox*>();
            box->setChecked(!box->isChecked());
        } else if (c.page == Theme) {
            auto* list = f->PageAt(Theme)->findChild<QListWidget*>();
            ASSERT_GE(list->count(), 2) << "the shipped themes";
            list->setCurrentRow(list->currentRow() == 1 ? 0 : 1);
        }
        const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
        QStringList told;
        bool waitedForHolder = false;
        {
            std::optional<ScopedImmutable> immutable;
            std::optional<OtherHolder> holder;
            if (why == Why::Unchangeable) {
                immutable.emplace(ini);
                ASSERT_TRUE(immutable->set) << "the file system cannot make a file immutable here";
            } else {
                lockwait::SetBoundMs(200);
                holder.emplace(lockwait::LockFileName(ini));
                ASSERT_TRUE(holder->Held());
            }
            answerNextModal<QMessageBox>([&told](QMessageBox* box) {
                told << box->text();
                box->button(QMessageBox::Ok)->click();
            });
            control<QPushButton>(f, c.page, "cmdSave")->click();
            flush();
            waitedForHolder = holder && holder->WaitedFor();
            lockwait::SetBoundMs(lockwait::DefaultBoundMs);
        }
        EXPECT_FALSE(waitedForHolder) << "the save waited until the holder let go";
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("设置没有保存："))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(ini)) << told[0].toStdString();
        if (why == Why::FolderHeld)
            EXPECT_TRUE(told[0].contains(QStringLiteral("另一个程序占用着它的锁文件"))) << told[0].toStdString();
        EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);
        EXPECT_TRUE(readIni(QStringLiteral("Error.Log")).contains(QStringLiteral("frmOption_") + QLatin1String(c.name)))
            << readIni(QStringLiteral("Error.Log")).toStdString();
        EXPECT_EQ(CurrentOptionFrame(), f) << "a failed save leaves the dialog open";
        f->close();
        flush();
    }
    }
    resetPluginGlobals();
}

} // namespace
