// The options pages over a settings file the system refuses to change: no
// page says it saved; each says why not, logs it, keeps the dialog open and
// leaves the file's bytes as they were.
#include "OptionsFixture.h"
#include "input/plugin/PluginGlobals.h"
#include "support/WriteFailures.h"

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
    for (const PageCase& c : cases) {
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
        {
            ScopedImmutable immutable(ini);
            ASSERT_TRUE(immutable.set) << "the file system cannot make a file immutable here";
            answerNextModal<QMessageBox>([&told](QMessageBox* box) {
                told << box->text();
                box->button(QMessageBox::Ok)->click();
            });
            control<QPushButton>(f, c.page, "cmdSave")->click();
            flush();
        }
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("设置没有保存："))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(ini)) << told[0].toStdString();
        EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);
        EXPECT_TRUE(readIni(QStringLiteral("Error.Log")).contains(QStringLiteral("frmOption_") + QLatin1String(c.name)))
            << readIni(QStringLiteral("Error.Log")).toStdString();
        EXPECT_EQ(CurrentOptionFrame(), f) << "a failed save leaves the dialog open";
        f->close();
        flush();
    }
    resetPluginGlobals();
}

} // namespace
