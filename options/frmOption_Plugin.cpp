/*
 * Shows the program's plug-in list and edits it in place: there is no working copy, so adding,
 * removing and switching act on the shared PluginGlobals at once, and saving writes that list out.
 * Row r of the list widget stands for gPlugins[r + 1], index 0 being unused, and Current() turns
 * the selected row into a plug-in or null. A change of row leads through Current() to ShowState,
 * which sets the info text and the buttons. Code that adds or removes a plug-in has to change
 * gPlugins, gPluginCount and the list widget together, or rows and plug-ins drift apart.
 */
#include "options/frmOption_Plugin.h"
#include "app/OpenSaveDlg.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugin.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmOption_Plugin::frmOption_Plugin()
{
    setObjectName(QStringLiteral("frmOption_Plugin"));
    lstPlugin_List = new QListWidget;
    lstPlugin_List->setObjectName(QStringLiteral("lstPlugin_List"));
    txtPlugin_Command = new QPlainTextEdit;
    txtPlugin_Command->setObjectName(QStringLiteral("txtPlugin_Command"));
    txtPlugin_Command->setReadOnly(true);
    cmdEnable = Button("cmdEnable", QStringLiteral("禁用(&E)"));
    cmdSetup = Button("cmdSetup", QStringLiteral("插件配置(&O)"));
    cmdPlugin_Add = Button("cmdPlugin_Add", QStringLiteral("添加(&A)"));
    cmdPlugin_Del = Button("cmdPlugin_Del", QStringLiteral("删除(&R)"));
    cmdPlugin_Browse = Button("cmdPlugin_Browse", QStringLiteral("使用绝对路径(&S)"));
    cmdSave = Button("cmdSave", QStringLiteral("立即保存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* grid = new QGridLayout;
    grid->addWidget(lstPlugin_List, 0, 0);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {cmdPlugin_Add, cmdPlugin_Del, cmdEnable, cmdSetup, cmdPlugin_Browse})
        side->addWidget(b);
    side->addStretch(1);
    grid->addLayout(side, 0, 1);
    grid->addWidget(txtPlugin_Command, 1, 0, 1, 2);
    layout->addLayout(grid, 1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    connect(lstPlugin_List, &QListWidget::currentRowChanged, this, [this] { lstPlugin_List_Click(); });
    connect(cmdEnable, &QPushButton::clicked, this, &frmOption_Plugin::cmdEnable_Click);
    connect(cmdSetup, &QPushButton::clicked, this, &frmOption_Plugin::cmdSetup_Click);
    connect(cmdPlugin_Add, &QPushButton::clicked, this, &frmOption_Plugin::cmdPlugin_Add_Click);
    connect(cmdPlugin_Del, &QPushButton::clicked, this, &frmOption_Plugin::cmdPlugin_Del_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_Plugin::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_Plugin::UnloadDialog);

    // Comes after the connections, because selecting row 0 in Form_Load reaches ShowState through
    // currentRowChanged.
    Form_Load();
}

// Expects an empty list widget, since it adds rows without clearing. Both bounds matter: with a
// count of 3 but only 3 entries, index 3 does not exist, and rows are made for 1 and 2.
void frmOption_Plugin::Form_Load()
{
    PluginGlobals& p = pluginGlobals();
    for (int i = 1; i <= p.gPluginCount && i < int(p.gPlugins.size()); ++i)
        lstPlugin_List->addItem(p.gPlugins[size_t(i)]->GetTitle2());
    if (lstPlugin_List->count() > 0)
        lstPlugin_List->setCurrentRow(0);
    else
        ShowState(nullptr);
}

// The caller does not own the result. The shared_ptr in gPlugins holds the plug-in, so the pointer
// should not be used after its entry is erased.
cPlugin* frmOption_Plugin::Current() const
{
    const PluginGlobals& p = pluginGlobals();
    const int row = lstPlugin_List->currentRow();
    if (row < 0 || row + 1 > p.gPluginCount || row + 1 >= int(p.gPlugins.size()))
        return nullptr;
    return p.gPlugins[size_t(row + 1)].get();
}

// The button names the action, not the state: an enabled plug-in gets the caption for disabling.
// Setup can be pressed only for an enabled one.
void frmOption_Plugin::ShowState(cPlugin* plugin)
{
    if (!plugin) {
        txtPlugin_Command->clear();
        cmdSetup->setEnabled(false);
        return;
    }
    const bool on = plugin->Enabled();
    txtPlugin_Command->setPlainText(plugin->GetPluginInfo());
    cmdSetup->setEnabled(on);
    cmdEnable->setText(on ? QStringLiteral("禁用(&E)") : QStringLiteral("启用(&E)"));
}

void frmOption_Plugin::lstPlugin_List_Click() { ShowState(Current()); }

void frmOption_Plugin::cmdEnable_Click()
{
    cPlugin* plugin = Current();
    if (!plugin)
        return;
    // ShowState asks Enabled() again after this, so the button follows the state the plug-in then
    // reports rather than the one asked for.
    plugin->setEnabled(!plugin->Enabled());
    lstPlugin_List->currentItem()->setText(plugin->GetTitle2());
    ShowState(plugin);
}

void frmOption_Plugin::cmdSetup_Click()
{
    if (cPlugin* plugin = Current())
        plugin->ShowOption();
}

// The name is tested first, so the file is read only if it ends in .ini and is a real file. A
// folder called x.ini fails at isFile.
bool frmOption_Plugin::IsPluginDescription(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || path.mid(dot + 1).compare(QLatin1String("ini"), Qt::CaseInsensitive) != 0)
        return false;
    if (!QFileInfo(path).isFile())
        return false;
    cINIFile ini;
    ini.IniFile = path;
    return ini.ReadKey(QStringLiteral("General"), QStringLiteral("Flag"), QString()) == QLatin1String("TW_Plugin");
}

// True says that the file was accepted as a description; how LoadPluginDLL ended is not part of
// the answer.
bool frmOption_Plugin::AddPlugin(const QString& path)
{
    if (!IsPluginDescription(path))
        return false;
    PluginGlobals& p = pluginGlobals();
    auto plugin = std::make_shared<cPlugin>();
    // Cuts or pads the vector to count + 1 entries, so that push_back lands at the new last index.
    // From an empty vector and a count of 0 this makes a null entry 0, and the plug-in gets index
    // 1.
    p.gPlugins.resize(size_t(p.gPluginCount) + 1);
    p.gPlugins.push_back(plugin);
    p.gPluginCount += 1;
    plugin->ReadData(PluginStoredPath(path, appGlobals().gAppPath));
    plugin->LoadPluginDLL();
    lstPlugin_List->addItem(plugin->GetTitle2());
    if (lstPlugin_List->currentRow() < 0)
        ShowState(nullptr);
    return true;
}

void frmOption_Plugin::cmdPlugin_Add_Click()
{
    OpenSaveDlg dlg;
    dlg.Filter = QStringLiteral("*.ini|*.ini");
    dlg.InitDir = ProgramFilePath(QStringLiteral("plugin"));
    if (!dlg.ShowOpen(this))
        return;
    if (!AddPlugin(dlg.FileName))
        appGlobals().gErrorLog.AddLog(QStringLiteral("frmOption_Plugin Add: not a plug-in description: ") + dlg.FileName,
                                      true);
}

void frmOption_Plugin::cmdPlugin_Del_Click()
{
    PluginGlobals& p = pluginGlobals();
    const int row = lstPlugin_List->currentRow();
    // Current() tests the row against both the count and the size, so row + 1 is a valid place to
    // erase.
    if (!Current())
        return;
    p.gPlugins.erase(p.gPlugins.begin() + (row + 1));
    p.gPluginCount -= 1;
    delete lstPlugin_List->takeItem(row);
    if (lstPlugin_List->count() > 0)
        lstPlugin_List->setCurrentRow(std::min(row, lstPlugin_List->count() - 1));
    else
        ShowState(nullptr);
}

// A refused or failed save leaves the page open, with the edited list still in PluginGlobals.
void frmOption_Plugin::cmdSave_Click()
{
    // A list the start could not read would be written short: it is kept.
    if (!pluginGlobals().gPluginListLoaded) {
        TellListNotRead(QStringLiteral("frmOption_Plugin Save"), QStringLiteral("插件列表"), TarnwickIniPath());
        return;
    }
    // The list as the page left it is written before anything is said.
    if (!RunSave(QStringLiteral("frmOption_Plugin Save"), [] { return SavePluginList(); }))
        return;
    ShowSaved(QStringLiteral("设置成功,重启后生效"));
    UnloadDialog();
}
