// The dialog for adding a favourite, answered as a user would.
#include "platform/shelldlg.h"
#include "support/DialogDriver.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AddFavoriteDialog, NameAndFolderMakeTheShortcutPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("Favorites");
    struct Case {
        const char* what;
        QString typed;    // replaces the offered name; null keeps it
        bool accept;
        QString expected; // relative to `folder`, empty for none
    };
    const Case cases[] = {
        {"offered name", QString(), true, "Page title.url"},
        {"slashes left out", "a/b/c", true, "abc.url"},
        {"cancelled", QString(), false, QString()},
        {"blank name cannot be accepted", "  ", true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool okEnabled = true;
        answerNextModal<QDialog>([&](QDialog* d) {
            auto* name = d->findChild<QLineEdit*>("name");
            if (!name)
                return d->reject();
            if (!c.typed.isNull())
                name->setText(c.typed);
            okEnabled = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
            if (c.accept && okEnabled)
                d->accept();
            else
                d->reject();
        });
        const QString path = shelldlg::DoAddToFavDlg(nullptr, folder, "Page title");
        EXPECT_EQ(path, c.expected.isEmpty() ? QString() : folder + "/" + c.expected);
        EXPECT_EQ(okEnabled, !c.typed.isNull() ? !c.typed.trimmed().isEmpty() : true);
    }
    EXPECT_TRUE(QDir(folder).exists()) << "the missing folder was created";
}
