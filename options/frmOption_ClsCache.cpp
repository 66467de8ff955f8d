/*
 * Keeps seven on/off switches from the ini file and offers a few actions that run at once. The
 * kSwitches table drives the page: one index picks the table row, its check box in m_boxes and its
 * value in m_values, from building through Form_Load() to cmdSave_Click(). Clicks change m_values,
 * and the ini file is written when the user saves. The two link labels are plain QLabels that
 * eventFilter() turns into clickable links. The connections are made before Form_Load(), which
 * therefore blocks the boxes' signals while it sets them.
 */
#include "options/frmOption_ClsCache.h"
#include "platform/failurereason.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mReg.h"
#include "app/mSearchWords.h"
#include "app/mSettingIO.h"
#include "app/mUrlCache.h"
#include "mainstate/MainGlobals.h"
#include "options/frmOrgUrlHisList.h"
#include "platform/AppError.h"
#include "platform/SaveResult.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// The order matters: the constructor puts rows 0 to 5 into the group for clearing at exit and row
// 6 into the default-browser group. Row 6 also has its own section and is the one that is on when
// its key is absent. A new row needs the array sizes and those fixed indexes changed with it.
const std::array<frmOption_ClsCache::Switch, 7> frmOption_ClsCache::kSwitches{{
    {"Chk_hc", u"删除缓存文件", "General", "gClsHc", 0},
    {"Chk_ck", u"删除 Cookie", "General", "gClsCk", 0},
    {"Chk_lj", u"清除访问过的链接", "General", "gClsLj", 0},
    {"Chk_dz", u"清除地址栏下拉列表", "General", "gClsDz", 0},
    {"Chk_word", u"清空搜索栏搜索关键字", "General", "gClsSeaWord", 0},
    {"Chk_ReVi", u"清空收藏菜单下\"最近访问\"", "General", "gClsReVi", 0},
    {"Chk_AutoDefault", u"总是检测澜钧浏览器是否是默认浏览器", "Load", "AutoDefault", 1},
}};

namespace {
QLabel* linkLabel(const char* name, const QString& caption)
{
    auto* l = new QLabel(caption);
    l->setObjectName(QString::fromLatin1(name));
    l->setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt sends a widget mouse moves only while a button is held, and
    // eventFilter() uses them to keep the link highlighted.
    l->setMouseTracking(true);
    return l;
}
} // namespace

frmOption_ClsCache::frmOption_ClsCache()
{
    setObjectName(QStringLiteral("frmOption_ClsCache"));
    setMouseTracking(true);
    for (size_t i = 0; i < kSwitches.size(); ++i)
        m_boxes[i] = CheckBox(QString::fromLatin1(kSwitches[i].control), QString::fromUtf16(kSwitches[i].caption));
    Command2 = Button("Command2", QStringLiteral("删除所有"));
    Command3 = Button("Command3", QStringLiteral("整理地址栏历史记录"));
    Label1 = linkLabel("Label1", QStringLiteral("恢复IE为默认浏览器"));
    Label6 = linkLabel("Label6", QStringLiteral("设为默认浏览器"));
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* onExit = new QGroupBox(QStringLiteral("退出时清除浏览器记录"));
    auto* e = new QVBoxLayout(onExit);
    e->setSpacing(2);
    for (size_t i = 0; i < 6; ++i)
        e->addWidget(m_boxes[i]);
    layout->addWidget(onExit);
    auto* now = new QGroupBox(QStringLiteral("一键清除缓存"));
    auto* n = new QHBoxLayout(now);
    n->addWidget(Command2);
    n->addWidget(Command3);
    n->addStretch(1);
    layout->addWidget(now);
    auto* browser = new QGroupBox(QStringLiteral("设置默认浏览器"));
    auto* b = new QVBoxLayout(browser);
    b->addWidget(m_boxes[6]);
    auto* links = new QHBoxLayout;
    links->addWidget(Label1);
    links->addSpacing(24);
    links->addWidget(Label6);
    links->addStretch(1);
    b->addLayout(links);
    layout->addWidget(browser);
    layout->addStretch(1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    // The index is captured by value, so each box goes on writing its own slot after the loop has
    // ended.
    for (size_t i = 0; i < m_boxes.size(); ++i)
        connect(m_boxes[i], &QCheckBox::toggled, this, [this, i](bool on) { m_values[i] = on ? 1 : 0; });
    connect(Command2, &QPushButton::clicked, this, &frmOption_ClsCache::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmOption_ClsCache::Command3_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_ClsCache::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_ClsCache::UnloadDialog);
    for (QLabel* l : {Label1, Label6}) {
        // Gives both labels their resting look before the first mouse event arrives.
        SetLinkHot(l, false);
        l->installEventFilter(this);
    }

    Form_Load();
}

void frmOption_ClsCache::Form_Load()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    for (size_t i = 0; i < kSwitches.size(); ++i) {
        const Switch& s = kSwitches[i];
        m_values[i] = ini.ReadInt(QString::fromLatin1(s.section), QString::fromLatin1(s.key), s.fallback);
    }
    // The boxes show the members; a value other than 0 or 1 stays as read
    // until its box is clicked.
    for (size_t i : {1, 0, 2, 3, 4, 5, 6}) {
        // Blocks the handler that would turn the value into 0 or 1. If a checked box is loaded
        // again and the file now holds 5, unchecking it would otherwise set m_values to 0; as it
        // is, 5 stays and is written back on save.
        const QSignalBlocker quiet(m_boxes[i]);
        m_boxes[i]->setChecked(m_values[i] == 1);
    }
}

void frmOption_ClsCache::cmdSave_Click()
{
    // A refused key is reported by throwing out of the lambda, which ends the loop there; the keys
    // before it have already been written. When RunWrite() returns false the page stays open with
    // its values intact.
    const bool written = RunWrite(QStringLiteral("frmOption_ClsCache Save"), [this] {
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        for (size_t i = 0; i < kSwitches.size(); ++i) {
            const Switch& s = kSwitches[i];
            // The number goes out with a space in front, so 1 is written as a space followed by 1.
            if (!ini.WriteKey(QString::fromLatin1(s.section), QString::fromLatin1(s.key),
                              QStringLiteral(" ") + QString::number(m_values[i])))
                throw AppError(AppError::PermissionDenied, ini.IniFile);
        }
    });
    if (!written)
        return;
    ShowSaved();
    UnloadDialog();
}

void frmOption_ClsCache::Command2_Click()
{
    if (QMessageBox::question(this, Title(), QStringLiteral("清除所有缓存非常耗时，\r\n您确定要继续吗？"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const SaveResult cleared = ClearEverythingNow();
    if (!cleared) {
        // The log gets the raw reason, while the user sees the text that UserReason() makes of it.
        appGlobals().gErrorLog.AddLog(QStringLiteral("frmOption_ClsCache Command2 ") + cleared.reason, true);
        Tell(QMessageBox::Warning, QStringLiteral("清除没有完成：") + failure::UserReason(cleared.reason));
        return;
    }
    Tell(QMessageBox::Information, QStringLiteral("清除成功！"));
}

// Tries each step even if an earlier one failed and gathers the failures in one result. Being
// static, it needs no open page.
SaveResult frmOption_ClsCache::ClearEverythingNow()
{
    SaveResult result;
    try {
        // This step reports failure by exception. Catching it here lets the address history and
        // the search words still be cleared.
        ClearUrlCache(QStringLiteral("*.*"), 0);
    } catch (const AppError& e) {
        result &= SaveResult::Failed(QStringLiteral("缓存：") + e.Description);
    }
    mainGlobals().gAddressHistory.clear();
    // The profile functions say only whether a key went: what is still
    // stored afterwards is what could not be cleared.
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    ClearSearchWords(ini);
    // Reading the words back is the test of success, so a list that was empty from the start
    // passes as well.
    if (!ReadSearchWords(ini).isEmpty())
        result &= SaveResult::Failed(QStringLiteral("搜索关键字：无法写入 ") + QDir::toNativeSeparators(ini.IniFile));
    return result;
}

void frmOption_ClsCache::Command3_Click()
{
    // The dialog lives on the stack and exec() returns once it is closed. Its destructor then
    // detaches it from this page, so the page does not delete it a second time.
    frmOrgUrlHisList organiser(this);
    organiser.exec();
}

// Changes nothing unless the user answers yes. On failure, problem carries the reason for both the
// log and the message.
void frmOption_ClsCache::Label1_Click()
{
    if (QMessageBox::question(this, Title(), QStringLiteral("是否恢复 IE 为默认浏览器?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString problem;
    if (!RemoveDefaultBrowserRegistration(&problem)) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("RemoveDefaultBrowserRegistration ") + problem, true);
        Tell(QMessageBox::Warning, QStringLiteral("恢复默认浏览器没有完成：") + failure::UserReason(problem));
        return;
    }
    Tell(QMessageBox::Information, QStringLiteral("设置成功！"));
}

// Unlike Label1_Click(), this asks no question and shows no message of its own.
void frmOption_ClsCache::Label6_Click() { RegisterAsDefaultBrowser(); }

// Palette and font are copied, changed and set back, because QLabel hands them out read-only.
// Repeating a call with the same state gives the same look, so running it on each mouse move does
// no harm.
void frmOption_ClsCache::SetLinkHot(QLabel* label, bool hot)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, hot ? QColor(255, 0, 0) : QColor(0, 0, 255));
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(hot);
    label->setFont(f);
}

bool frmOption_ClsCache::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label && (label == Label1 || label == Label6)) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            SetLinkHot(label, true);
            break;
        case QEvent::Leave:
            SetLinkHot(label, false);
            break;
        case QEvent::MouseButtonRelease:
            // Qt sends the release to the label that was pressed, even when the pointer has left
            // it. The rectangle test lets the user cancel by dragging off the link before letting
            // go.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                if (label == Label1)
                    Label1_Click();
                else
                    Label6_Click();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return OptionPage::eventFilter(watched, event);
}
