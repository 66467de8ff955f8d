/*
 * Offers the skins as a fixed list and stores the chosen one as two keys, gUseTheme and
 * gUseThemeName. Form_Load turns the stored pair into a row through EntryFor, and WriteChoice
 * turns the row back into keys for both buttons. Row 0 stands for no skin in both directions, so
 * it must stay first in Entries.
 */
#include "options/frmOption_Theme.h"
#include "app/AppGlobals.h"

#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "platform/AppError.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QStringList frmOption_Theme::Entries()
{
    // "small" is the second skin shipped in theme/ beside "vIvori".
    return {QStringLiteral("None(Default)"), QStringLiteral("vIvori"), QStringLiteral("small")};
}

int frmOption_Theme::EntryFor(int useTheme, const QString& themeName)
{
    if (useTheme != 1)
        return 0;
    const int at = int(Entries().indexOf(themeName));
    // With useTheme 1, "small" gives 2. An unknown name gives -1, and so does the text of row 0,
    // which is no skin.
    return at > 0 ? at : -1;
}

frmOption_Theme::frmOption_Theme()
{
    setObjectName(QStringLiteral("frmOption_Theme"));
    List1 = new QListWidget;
    List1->setObjectName(QStringLiteral("List1"));
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("应  用"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* group = new QGroupBox(QStringLiteral("按钮主题设置(重启后生效)"));
    auto* g = new QVBoxLayout(group);
    g->addWidget(List1);
    layout->addWidget(group, 1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    connect(cmdSave, &QPushButton::clicked, this, &frmOption_Theme::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_Theme::Command1_Click);

    Form_Load();
}

// Destroying m_ini needs the full cINIFile, which the header only declares.
frmOption_Theme::~frmOption_Theme() = default;

void frmOption_Theme::Form_Load()
{
    List1->addItems(Entries());
    m_ini = std::make_unique<cINIFile>();
    m_ini->IniFile = TarnwickIniPath();
    const QString name = m_ini->ReadKey(QStringLiteral("Visual"), QStringLiteral("gUseThemeName"), QString());
    const int use = m_ini->ReadInt(QStringLiteral("Visual"), QStringLiteral("gUseTheme"), 0);
    List1->setCurrentRow(EntryFor(use, name));
}

bool frmOption_Theme::WriteChoice()
{
    const int row = List1->currentRow();
    // Counts as success, so a stored skin that the list does not offer survives a save.
    if (row < 0)
        return true;
    return RunSave(QStringLiteral("frmOption_Theme Save"), [this, row] {
        const QString section = QStringLiteral("Visual");
        m_ini->IniFile = TarnwickIniPath();
        QList<profile::ProfileEdit> edits{
            {profile::ProfileEdit::SetKey, section, QStringLiteral("gUseTheme"), QString::number(row == 0 ? 0 : 1), {}}};
        // Row 0 writes only gUseTheme 0 and leaves the stored name alone; row 2 writes 1 and
        // "small".
        if (row != 0)
            edits.append({profile::ProfileEdit::SetKey, section, QStringLiteral("gUseThemeName"), List1->item(row)->text(), {}});
        return m_ini->WriteEdits(edits);
    });
}

void frmOption_Theme::cmdSave_Click()
{
    if (!WriteChoice())
        return;
    ShowSaved();
    UnloadDialog();
}

void frmOption_Theme::Command1_Click()
{
    if (WriteChoice())
        Command1->setEnabled(false);
}
