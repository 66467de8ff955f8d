/*
 * Shows how pages open, the close order and the search engine, and passes changes on as they are
 * made: Chk_new to the current page, the other switches and Combo_close to globals, Combo2 to
 * DefaultSearchEngine. The constructor connects the handlers before Form_Load fills the controls,
 * so Form_Load blocks signals where a handler must not run. cmdSave_Click stores both choices and
 * closes the page, while Command1_Click leaves the engine choice out and keeps the page open.
 */
#include "options/frmOption_Tab.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmOption_Tab::frmOption_Tab()
{
    setObjectName(QStringLiteral("frmOption_Tab"));
    Chk_new = CheckBox(QStringLiteral("Chk_new"), QStringLiteral("标签总是在新窗口打开"));
    Chk_newwin = CheckBox(QStringLiteral("Chk_newwin"), QStringLiteral("在地址栏输入地址总是在新窗口打开"));
    Chk_back = CheckBox(QStringLiteral("Chk_back"), QStringLiteral("标签总是在后台打开"));
    Combo2 = new QComboBox;
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->addItems({QStringLiteral("澜钧搜索"), QStringLiteral("百度搜索"), QStringLiteral("谷歌搜索")});
    // addItems on an empty combo selects the first entry; this takes it back until Form_Load
    // selects the stored engine.
    Combo2->setCurrentIndex(-1);
    Combo_close = new QComboBox;
    Combo_close->setObjectName(QStringLiteral("Combo_close"));
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("应  用"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* browse = new QGroupBox(QStringLiteral("浏览設置"));
    auto* b = new QVBoxLayout(browse);
    b->addWidget(Chk_new);
    b->addWidget(Chk_newwin);
    b->addWidget(Chk_back);
    auto* engineRow = new QHBoxLayout;
    engineRow->addWidget(new QLabel(QStringLiteral("地址栏默认搜索引擎")));
    engineRow->addWidget(Combo2, 1);
    b->addLayout(engineRow);
    layout->addWidget(browse);
    auto* order = new QGroupBox(QStringLiteral("窗口排序"));
    auto* o = new QHBoxLayout(order);
    o->addWidget(new QLabel(QStringLiteral("关闭窗口到")));
    o->addWidget(Combo_close, 1);
    layout->addWidget(order);
    layout->addStretch(1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    // toggled also fires for setChecked, so code that only shows a value must block it. The switch
    // belongs to one page, and with none open it changes nothing.
    connect(Chk_new, &QCheckBox::toggled, this, [this] {
        if (mainGlobals().gPageCount < 1)
            return;
        if (frmBrowser* page = CurrentPage()) {
            page->IsAllOpenNew = Chk_new->isChecked() ? 1 : 0;
            // The small toolbar's switch shows the current page's state.
            if (IMainForm* main = mainGlobals().gMainForm)
                if (IToolbarButtons* small = main->m_cTbrSmall())
                    small->SetButtonChecked(108, page->IsAllOpenNew == 1);
        }
    });
    // During Form_Load this handler and the next fire only when a stored 1 ticks the box, and then
    // write the same 1 back.
    connect(Chk_newwin, &QCheckBox::toggled, this, [this] { appGlobals().gIsNew = Chk_newwin->isChecked() ? 1 : 0; });
    connect(Chk_back, &QCheckBox::toggled, this,
            [this] { appGlobals().gLockPresentWeb = Chk_back->isChecked() ? 1 : 0; });
    connect(Combo2, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            DefaultSearchEngine = index;
    });
    connect(Combo_close, &QComboBox::currentIndexChanged, this, [](int index) {
        if (index >= 0)
            mainGlobals().gTabCloseIndex = index;
    });
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_Tab::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_Tab::Command1_Click);

    Form_Load();
}

frmBrowser* frmOption_Tab::CurrentPage()
{
    const MainGlobals& g = mainGlobals();
    // gActivePage indexes gPages directly, from 1 to kMaxPages inclusive; a number outside that
    // range and an empty slot both give null.
    if (g.gActivePage < 1 || g.gActivePage > kMaxPages)
        return nullptr;
    const auto& slot = g.gPages[size_t(g.gActivePage)];
    return slot ? slot->webForm : nullptr;
}

void frmOption_Tab::Form_Load()
{
    {
        // Filling the combo selects entry 0, and without the blocker the handler would write that
        // into gTabCloseIndex.
        const QSignalBlocker quiet(Combo_close);
        Combo_close->addItems({QStringLiteral("上一活动标签"), QStringLiteral("最右边的标签"),
                               QStringLiteral("当前标签左侧"), QStringLiteral("当前标签右侧")});
        Combo_close->setCurrentIndex(-1);
    }
    cmdSave->setText(QStringLiteral("保 存"));
    Command1->setText(QStringLiteral("应 用"));

    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    MainGlobals& m = mainGlobals();
    m.gTabCloseIndex = ini.ReadInt(QStringLiteral("Tab"), QStringLiteral("CloseIndex"), 0);
    DefaultSearchEngine = ini.ReadInt(QStringLiteral("General"), QStringLiteral("gDefaultSearchEgn"), 0);

    // A number without an entry, say 7, leaves the combo empty but stays in gTabCloseIndex, so a
    // save writes the 7 back unless the user picks something.
    if (m.gTabCloseIndex >= 0 && m.gTabCloseIndex <= 3)
        Combo_close->setCurrentIndex(m.gTabCloseIndex);

    const AppGlobals& g = appGlobals();
    Chk_newwin->setChecked(g.gIsNew == 1);
    Chk_back->setChecked(g.gLockPresentWeb == 1);
    if (m.gPageCount >= 1)
        if (frmBrowser* page = CurrentPage()) {
            // Showing the page's state must not write it back to the page or touch the toolbar.
            const QSignalBlocker quiet(Chk_new);
            Chk_new->setChecked(page->IsAllOpenNew == 1);
        }
    // Unlike the close index, an engine outside the three entries is reset: 5 becomes 0, and the
    // next save stores 0 unless another engine is chosen.
    if (DefaultSearchEngine < 0 || DefaultSearchEngine > 2)
        DefaultSearchEngine = 0;
    Combo2->setCurrentIndex(DefaultSearchEngine);
}

profile::ProfileEdit frmOption_Tab::CloseIndexKey()
{
    // Reads the global when called, so it has to be built at save time to carry the latest choice.
    return {profile::ProfileEdit::SetKey, QStringLiteral("Tab"), QStringLiteral("CloseIndex"),
            QString::number(mainGlobals().gTabCloseIndex), {}};
}

void frmOption_Tab::cmdSave_Click()
{
    // The switches this page changed at once are saved with its own keys.
    if (!RunSettingsSave(QStringLiteral("frmOption_Tab Save"),
                         {CloseIndexKey(), {profile::ProfileEdit::SetKey, QStringLiteral("General"),
                                            QStringLiteral("gDefaultSearchEgn"), QString::number(DefaultSearchEngine), {}}}))
        return;
    ShowSaved();
    UnloadDialog();
}

void frmOption_Tab::Command1_Click()
{
    if (!RunSettingsSave(QStringLiteral("frmOption_Tab Apply"), {CloseIndexKey()}))
        return;
    // No handler here enables the button again; a failed save returns above and leaves it usable.
    Command1->setEnabled(false);
}
