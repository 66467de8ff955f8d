/*
 * Builds the general options page and carries its switches between the settings file, the boxes
 * and the program-wide settings. The constructor makes the widgets, connects each box to a handler
 * that copies its state into a page member or a global, and runs Form_Load last. Form_Load reads
 * the stored values and shows them with signals blocked for the boxes whose handlers would
 * otherwise overwrite odd stored values. Both buttons go through WriteSettings, which works out
 * the home page and hands the page's own six values to the settings save.
 */
#include "options/frmOption_General.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "options/mOptionDecisions.h"
#include "platform/AppError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace options;

namespace {
// The children come in without a parent; adding them to the box's layout makes the box their
// owner. The box itself is returned without a parent, so the caller must put it in a layout.
QGroupBox* frame(const QString& caption, std::initializer_list<QWidget*> children)
{
    auto* f = new QGroupBox(caption);
    auto* l = new QVBoxLayout(f);
    l->setSpacing(2);
    for (QWidget* w : children)
        l->addWidget(w);
    return f;
}
int boxValue(const QCheckBox* b) { return b->isChecked() ? 1 : 0; }
} // namespace

frmOption_General::frmOption_General()
{
    setObjectName(QStringLiteral("frmOption_General"));
    Chk_Shortcut = CheckBox(QStringLiteral("Chk_Shortcut"), QStringLiteral("启动时在桌面生成快捷方式"));
    chkSaveWhenExit = CheckBox(QStringLiteral("chkSaveWhenExit"), QStringLiteral("退出时保存设置"));
    Chk_tip = CheckBox(QStringLiteral("Chk_tip"), QStringLiteral("允许同时运行多个本程序"));
    Chk_up = CheckBox(QStringLiteral("Chk_up"), QStringLiteral("启动时检查版本更新"));
    Chk_Abnormal = CheckBox(QStringLiteral("Chk_Abnormal"), QStringLiteral("异常关闭后显示\"上次访问的页面\""));
    Chk_LastPage = CheckBox(QStringLiteral("Chk_LastPage"), QStringLiteral("下次启动打开本次浏览页"));
    Chk_unload = CheckBox(QStringLiteral("Chk_unload"), QStringLiteral("退出时提示消息框"));
    Chk_IsClearMemory = CheckBox(QStringLiteral("Chk_IsClearMemory"), QStringLiteral("启动节约内存模式"));
    Combo_Url = new QComboBox;
    Combo_Url->setObjectName(QStringLiteral("Combo_Url"));
    // Must come before lineEdit() is used: a combo box that is not editable has no line edit and
    // returns null.
    Combo_Url->setEditable(true);
    // The settings file gives back at most this much of a value.
    Combo_Url->lineEdit()->setMaxLength(kLongestIniValue);
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("应  用"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    layout->addWidget(frame(QStringLiteral("常规选项"), {Chk_Shortcut, chkSaveWhenExit, Chk_tip, Chk_up}));
    auto* row = new QHBoxLayout;
    row->addWidget(frame(QStringLiteral("启动"), {Chk_Abnormal, Chk_LastPage}));
    row->addWidget(frame(QStringLiteral("退出"), {Chk_unload}));
    layout->addLayout(row);
    layout->addWidget(frame(QStringLiteral("特殊功能"), {Chk_IsClearMemory}));
    auto* home = new QGroupBox(QStringLiteral("澜钧浏览器 主页"));
    auto* homeRow = new QHBoxLayout(home);
    auto* Label1 = new QLabel(QStringLiteral("主页地址："));
    homeRow->addWidget(Label1);
    homeRow->addWidget(Combo_Url, 1);
    layout->addWidget(home);
    layout->addStretch(1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    connect(Chk_Shortcut, &QCheckBox::toggled, this, [this] { m_IsShortcut = boxValue(Chk_Shortcut); });
    connect(chkSaveWhenExit, &QCheckBox::toggled, this,
            [this] { appGlobals().gSaveWhenExit = boxValue(chkSaveWhenExit); });
    connect(Chk_tip, &QCheckBox::toggled, this, [this] { appGlobals().gOnlyOne = boxValue(Chk_tip); });
    connect(Chk_up, &QCheckBox::toggled, this, [this] { m_gUpdate = boxValue(Chk_up); });
    connect(Chk_Abnormal, &QCheckBox::toggled, this, [this] { m_gIsLoadAbnormal = boxValue(Chk_Abnormal); });
    connect(Chk_LastPage, &QCheckBox::toggled, this, [this] { m_IsLoadLastPage = boxValue(Chk_LastPage); });
    // The sense is reversed here: the box asks for a prompt at exit, and a checked box stores 0,
    // an unchecked one 1.
    connect(Chk_unload, &QCheckBox::toggled, this, [this] { m_IsUnload = Chk_unload->isChecked() ? 0 : 1; });
    connect(Chk_IsClearMemory, &QCheckBox::toggled, this,
            [this] { m_IsClearMemory = boxValue(Chk_IsClearMemory); });
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_General::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_General::Command1_Click);

    // Runs last because it fills the widgets made above. The handlers are connected by now, so a
    // setChecked in it that changes a box reaches them unless signals are blocked.
    Form_Load();
}

void frmOption_General::Form_Load()
{
    AppGlobals& g = appGlobals();
    // A value other than 1 does not save at exit: the box shows it unchecked.
    chkSaveWhenExit->setChecked(g.gSaveWhenExit == 1);

    const QString startPage = ReadIEStartPage();
    for (const char16_t* item : kHomeComboItems)
        Combo_Url->addItem(QString::fromUtf16(item));
    const HomeComboChoice choice = HomePageComboChoice(g.gIndexPage, startPage);
    // The extra item must be in the list before setCurrentIndex below, since an index past the
    // last item would leave nothing selected.
    if (choice.appendFifth)
        Combo_Url->addItem(g.gIndexPage);
    Combo_Url->setCurrentIndex(choice.index);

    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    // The section and key names here must match those in WriteSettings, or the page would read
    // other entries than it saves.
    m_gUpdate = ini.ReadInt(QStringLiteral("General"), QStringLiteral("gUpdate"), 1);
    m_gIsLoadAbnormal = ini.ReadInt(QStringLiteral("General"), QStringLiteral("gIsLoadAbnormal"), 1);
    m_IsUnload = ini.ReadInt(QStringLiteral("Unload"), QStringLiteral("IsUnload"), 1);
    m_IsLoadLastPage = ini.ReadInt(QStringLiteral("Unload"), QStringLiteral("IsLoadLastPage"), 1);
    m_IsClearMemory = ini.ReadInt(QStringLiteral("General"), QStringLiteral("IsClearMemory"), 1);
    m_IsShortcut = ini.ReadInt(QStringLiteral("General"), QStringLiteral("IsShortcut"), 1);

    // Each box shows its member; a member that is neither 0 nor 1 keeps its
    // stored value until the user clicks its box.
    const auto show = [](QCheckBox* b, int32_t value) {
        // The blocker lasts until the lambda returns, so the toggled handler cannot replace the
        // member with 0 or 1 while the box is only being set to show it.
        const QSignalBlocker quiet(b);
        b->setChecked(value == 1);
    };
    {
        const QSignalBlocker quiet(Chk_tip);
        Chk_tip->setChecked(g.gOnlyOne == 1);
    }
    show(Chk_up, m_gUpdate);
    show(Chk_Abnormal, m_gIsLoadAbnormal);
    show(Chk_LastPage, m_IsLoadLastPage);
    show(Chk_IsClearMemory, m_IsClearMemory);
    show(Chk_Shortcut, m_IsShortcut);
    {
        // Checked for any value but 1, the reverse of the boxes above. With a stored 2 the box
        // becomes checked; without the blocker its handler would then turn the 2 into 0 although
        // the user clicked nothing.
        const QSignalBlocker quiet(Chk_unload);
        Chk_unload->setChecked(m_IsUnload != 1);
    }
}

bool frmOption_General::WriteSettings()
{
    AppGlobals& g = appGlobals();
    // Set before the save runs, because the list of edits below carries only the six page members.
    // The global keeps the new address even when the save returns false.
    g.gIndexPage = HomePageFromCombo(Combo_Url->currentText(), ReadIEStartPage());
    const auto key = [](const char* section, const char* name, int32_t value) {
        return profile::ProfileEdit{profile::ProfileEdit::SetKey, QString::fromLatin1(section), QString::fromLatin1(name),
                                    QString::number(value), {}};
    };
    // IsUnload and IsLoadLastPage belong to the section "Unload", the other four to "General". The
    // save-at-exit and multiple-instance switches are missing from the list because their handlers
    // put them in the globals.
    return RunSettingsSave(QStringLiteral("frmOption_General Save"),
                           {key("General", "gIsLoadAbnormal", m_gIsLoadAbnormal), key("General", "IsShortcut", m_IsShortcut),
                            key("General", "gUpdate", m_gUpdate), key("Unload", "IsUnload", m_IsUnload),
                            key("Unload", "IsLoadLastPage", m_IsLoadLastPage),
                            key("General", "IsClearMemory", m_IsClearMemory)});
}

void frmOption_General::cmdSave_Click()
{
    // A failed write returns before the saved message and before the dialog is closed, so the page
    // stays with its edits and the user can try again.
    if (!WriteSettings())
        return;
    ShowSaved();
    UnloadDialog();
}

void frmOption_General::Command1_Click()
{
    // Unlike the save button this leaves the dialog open. The button is disabled only after a
    // successful write; after a failure it can be pressed again.
    if (!WriteSettings())
        return;
    Command1->setEnabled(false);
}
