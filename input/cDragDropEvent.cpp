/*
 * Carries out what a drag and drop was set to do, and lets the user choose that action from a
 * menu. A slot holds an action number and a search engine number; what was dragged comes from the
 * shared gSelfDrag record, which has to be filled before Execute. Execute2 is the dispatcher: it
 * opens, saves, collects, highlights, searches or shows the menu. PopMenu builds and shows the
 * shared menu and returns an id, which PopMenuInSetup stores in the slot and ShowActionMenu runs
 * at once.
 */
#include "input/cDragDropEvent.h"
#include "platform/failurereason.h"

#include "input/DragGlobals.h"
#include "input/mDragActions.h"

#include "app/AppGlobals.h"
#include "app/mFileUtil.h"
#include "app/mUrlCache.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "pagehost/mDragDecisions.h"
#include "pagehost/mPageDecisions.h"
#include "platform/SaveResult.h"
#include "platform/codepage.h"
#include "app/OpenSaveDlg.h"
#include "platform/shell.h"
#include "uikit/cPopMenu.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

namespace {

// Indexed by action number, so the order has to match the cases in Execute2 and the positions in
// the action menu.
const char16_t* const kActionTexts[12] = {
    u"(无)",     u"新窗口(激活)", u"新窗口(后台)", u"本页打开", u"",       u"保存(自动)",
    u"保存",     u"编辑(文本)",   u"编辑(html)",   u"高亮",     u"搜索",   u"显示菜单",
};

// The main form is known by its interface, so the widget is found by a run-time cast; without a
// main form this is null and the dialogs open without a parent.
QWidget* mainWindow() { return dynamic_cast<QWidget*>(mainGlobals().gMainForm); }

frmBrowser* pageInSlot(int slot)
{
    const MainGlobals& m = mainGlobals();
    if (slot < 1 || slot > kMaxPages || !m.gPages[size_t(slot)])
        return nullptr;
    return m.gPages[size_t(slot)]->webForm;
}

void tell(const QString& text, bool information = true)
{
    QMessageBox box(information ? QMessageBox::Information : QMessageBox::NoIcon, shellSettings().gAppTitle, text,
                    QMessageBox::Ok, mainWindow());
    box.exec();
}

void logDrag(const QString& what, const QString& detail)
{
    // Dragged text can be very long, so the log gets its first 300 characters at most.
    appGlobals().gErrorLog.AddLog(QStringLiteral("DragAction\t") + what + QLatin1Char('\t') + detail.left(300), true);
}

// Asks for a folder when the setting names none that exists; true when the
// setting then names an existing folder.
bool EnsureFolder(QString& folder)
{
    // The argument is a reference to the setting itself, so a folder chosen here also serves later
    // drops and the question does not come up again while it exists.
    if (!PathOrFolderExists(folder, false)) {
        QString chosen;
        if (BrowseForFolder(chosen, QStringLiteral("请选择自动保存路径"), mainWindow()) && !chosen.isEmpty())
            folder = chosen;
    }
    // Tested again whatever the dialog gave: after a cancel the old name is still there, fails
    // here and is shown in the message.
    if (PathOrFolderExists(folder, false))
        return true;
    tell(QStringLiteral("选择的路径\r") + folder + QStringLiteral("\r有问题,本次操作取消"));
    return false;
}

// Tells the user and the log what a save did not write; true when it wrote
// everything.
bool reportSave(const QString& what, const SaveResult& result)
{
    if (result)
        return true;
    // The log keeps the raw reason, while the user sees the text that UserReason makes of it.
    logDrag(what, result.reason);
    tell(failure::UserReason(result.reason), false);
    return false;
}

// The file the user chose in the save dialog, offering `name` (the dialog
// asks before an existing file is chosen); empty when the user cancelled.
QString AskSavePath(const QString& name)
{
    OpenSaveDlg dlg;
    dlg.flags = OpenSaveDlg::OFN_OVERWRITEPROMPT;
    dlg.FileName = name;
    dlg.Filter = QStringLiteral("所有文件(*.*)|*.*");
    if (!dlg.ShowSave(mainWindow()))
        return QString();
    return dlg.FileName;
}

QString AfterLastSeparator(const QString& file)
{
    // "C:/pics/a.png" gives "a.png"; a name without any "/" gives an empty string, so the save
    // dialog then offers no name.
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : file.mid(slash + 1);
}

} // namespace

cDragDropEvent::cDragDropEvent() = default;

void cDragDropEvent::SetInsideIndex(int32_t value) { m_insideIndex = (value < 0 || value > 11) ? 0 : value; }

// A valid number changes the engine alone; an invalid one leaves the engine and resets the action
// to none. When both are loaded, the action has to be set first, or a later SetInsideIndex would
// undo that reset.
void cDragDropEvent::SetReplaceItemIndex(int32_t value)
{
    if (value >= 1 && value <= appGlobals().gSearchEngineCount)
        m_replaceItemIndex = value;
    else
        m_insideIndex = 0;
}

QString cDragDropEvent::GetEventText(int index)
{
    if (index < 0 || index > 11)
        index = 0;
    return QString::fromUtf16(kActionTexts[index]);
}

QString cDragDropEvent::EventText() const
{
    const AppGlobals& a = appGlobals();
    // Engines count from 1 and use their number as list index, so the list must be longer than the
    // number. If the engine no longer exists, the plain action text is shown.
    if (m_insideIndex == SpIndex_Replace_ && m_replaceItemIndex >= 1 && m_replaceItemIndex <= a.gSearchEngineCount
        && m_replaceItemIndex < a.gSearchEngines.size())
        return GetEventText(SpIndex_Replace_) + QStringLiteral("->") + a.gSearchEngines[m_replaceItemIndex].Title;
    return GetEventText(m_insideIndex);
}

void cDragDropEvent::Execute(int lPageIndex) { Execute2(m_insideIndex, lPageIndex); }

void cDragDropEvent::Execute2(int index, int lPageIndex)
{
    cSelfDrag& d = dragGlobals().gSelfDrag;
    IMainForm* main = mainGlobals().gMainForm;
    // Actions 1 to 4 treat the dragged string as an address and so must pass the check; the others
    // take it as text or do not use it.
    const bool opens = index >= 1 && index <= 4;
    if (opens && !dragdrop::OpenableAddress(d.SrcStr)) {
        // A script or data address is never opened from a drag.
        logDrag(QStringLiteral("refused address"), d.SrcStr);
        if (main)
            main->ChangeStatusText(QStringLiteral("拖拽: 不能打开的地址"), 0);
        return;
    }
    switch (index) {
    case 1:
    case 2: {
        // The rule check comes first because it acts as well as answers: it may already have
        // handed the address to an outside program, and then no tab must open.
        if (!AllowBrowserOpen(d.SrcStr) || !main)
            break;
        bool back = index == 2;
        const bool forced = index == 2 || lPageIndex < 1;
        // The new tab goes right after the given page: page 3 gives position 4. Below 1 there is
        // no page to follow, so the position is -1 and forced is set.
        const int position = lPageIndex >= 1 ? lPageIndex + 1 : -1;
        main->NewWebbrowser(d.SrcStr, nullptr, back, forced, position, false);
        break;
    }
    case 3:
        // Uses the page whose slot the drag record names, which need not be the page in front; an
        // empty slot is passed over.
        if (frmBrowser* page = pageInSlot(d.DragFormIndex))
            page->Navigate(d.SrcStr, false, QString());
        break;
    case 4:
        if (!shell::OpenInDefaultBrowser(d.SrcStr))
            logDrag(QStringLiteral("default browser"), d.SrcStr);
        break;
    case 5: SaveDrop(false); break;
    case 6: SaveDrop(true); break;
    case 7:
        if (main)
            main->CollectBoardAddTab(d.SrcStr);
        break;
    case 8:
        if (main)
            main->CollectBoardAddTab(d.SrcHtmlText);
        break;
    case 9:
        if (frmBrowser* page = pageInSlot(d.DragFormIndex))
            page->HightLight(d.SrcStr, true, 0, 0);
        break;
    case 10:
        if (main) {
            int engine = m_replaceItemIndex;
            main->OpenSearchPage(engine, d.SrcStr);
        }
        break;
    // The menu calls Execute2 again with the chosen action. This cannot repeat endlessly, because
    // ShowActionMenu ignores the id of the menu entry itself.
    case 11: ShowActionMenu(); break;
    default: break;
    }
    // The dialogs and the menu above run their own event loop, so the pointer taken at the start
    // may be out of date and is read again.
    if (index >= 0 && index <= 11 && (main = mainGlobals().gMainForm))
        main->ChangeStatusText(QStringLiteral("拖拽: ") + GetEventText(index), 0);
}

bool cDragDropEvent::AllowBrowserOpen(const QString& address)
{
    const AppGlobals& a = appGlobals();
    const int rule = dragactions::OutsideProgramRuleFor(address, a.gEnablePageRule == 1, a.gPageRules, a.gPageRuleCount);
    if (rule < 0)
        return true;
    // The program gets an argument list, never a shell, and the address as
    // it was dragged.
    const PageRuleEntry& r = a.gPageRules[rule];
    // The result is false even when the program does not start: a matching rule decides the
    // matter, and a failed start is logged instead of opening a tab.
    if (!QProcess::startDetached(r.ExePath, pagehost::OutsideProgramArguments(r.Params, address)))
        logDrag(QStringLiteral("outside program"), r.ExePath);
    return false;
}

void cDragDropEvent::SaveDrop(bool ask)
{
    // A link is not saved.
    const cSelfDrag& d = dragGlobals().gSelfDrag;
    // The kind comes from this slot and the content from the drag record. An image without a local
    // file is passed over.
    if (DragType == dragactions::kDragImage) {
        if (!d.SrcFilePath.isEmpty())
            ask ? SaveImageAs(d.SrcFilePath) : AutoSaveImage(d.SrcFilePath);
    } else if (DragType == dragactions::kDragText) {
        ask ? SaveTextAs(d.SrcStr) : AutoSaveText(d.SrcStr);
    }
}

void cDragDropEvent::AutoSaveText(const QString& text)
{
    if (text.isEmpty())
        return;
    QString& folder = appGlobals().gDragDropSaveTextFolder;
    if (!EnsureFolder(folder))
        return;
    // The folder is the setting itself, so the added "/" stays in it; the test keeps later drops
    // from adding another.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // A name taken meanwhile is passed over: an existing file is never
    // written over.
    const QByteArray bytes = codepage::toAnsi(text);
    SaveResult saved;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = dragactions::NextAutoSaveTextName(folder, QDateTime::currentDateTime());
        saved = WriteWholeFile(name, bytes, ExistingFile::Keep);
        // Another try makes sense only if the write failed because the name was taken in the
        // meantime, which shows in the file now existing. Any other failure, such as a folder that
        // cannot be written, ends the loop and is reported. The limit of 100 keeps it from running
        // on forever.
        if (saved || !QFileInfo::exists(name))
            break;
    }
    reportSave(QStringLiteral("AutoSaveText"), saved);
}

void cDragDropEvent::AutoSaveImage(const QString& file)
{
    QString& folder = appGlobals().gDragDropSaveImageFolder;
    if (!EnsureFolder(folder))
        return;
    // Checked only after the folder is settled, so the user may be asked for a folder before
    // learning that the source file is gone.
    if (!PathOrFolderExists(file, true)) {
        tell(QStringLiteral("源文件\r") + file + QStringLiteral("\r不存在,本次操作取消"));
        return;
    }
    SaveResult saved;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = dragactions::NextImageCopyName(folder, QFileInfo(file).fileName());
        saved = CopyWholeFile(file, target, ExistingFile::Keep);
        // The same rule as in AutoSaveText: a new name is tried only when the copy failed and the
        // target exists.
        if (saved || !QFileInfo::exists(target))
            break;
    }
    reportSave(QStringLiteral("AutoSaveImage"), saved);
}

void cDragDropEvent::SaveImageAs(const QString& file)
{
    const QString path = AskSavePath(AfterLastSeparator(file));
    // Replace is right here because the dialog has already asked about an existing file; an empty
    // path means the user cancelled.
    if (!path.isEmpty())
        reportSave(QStringLiteral("SaveImageAs"), CopyWholeFile(file, path, ExistingFile::Replace));
}

void cDragDropEvent::SaveTextAs(const QString& text)
{
    const QString path = AskSavePath(dragactions::SaveTextAsName(text));
    if (!path.isEmpty())
        reportSave(QStringLiteral("SaveTextAs"),
                   WriteWholeFile(path, codepage::toAnsi(text), ExistingFile::Replace));
}

// Returns the id of the chosen entry: 100 + action, 200 + engine or 300 for the menu action.
// Without the menus the result is 0, which both callers ignore because it lies in none of their
// ranges.
int cDragDropEvent::PopMenu(QWidget* hWndParent, bool nFull)
{
    DragGlobals& g = dragGlobals();
    if (!g.gDragActionMenu || !g.gDragSearchMenu)
        return 0;
    cPopMenu& search = *g.gDragSearchMenu;
    cPopMenu& menu = *g.gDragActionMenu;
    // The engines are listed anew on each call, so changes to the settings show up without
    // building the action menu again.
    search.ClearItems();
    const AppGlobals& a = appGlobals();
    for (int i = 1; i <= a.gSearchEngineCount && i < a.gSearchEngines.size(); ++i) {
        const QString& title = a.gSearchEngines[i].Title;
        // A title of "-" becomes a separator but still takes its place, so engine i stays at
        // position i - 1, which the radio mark below depends on.
        if (title == QLatin1String("-"))
            search.Add(QString(), MF_SEPARATOR, 0);
        else
            search.Add(title, MF_STRING, quintptr(200 + i));
    }
    if (a.gSearchEngineCount < 1)
        search.Add(QStringLiteral("(空)"), MF_GRAYED | MF_DISABLED, 0);
    // All slots share this one menu, so the mark left by the slot shown before has to go first.
    menu.UnCheckAll();
    if (nFull) {
        // Positions equal action numbers except for the menu action: the separator sits at
        // position 11, which pushes that entry to 12.
        menu.CheckItem(UINT(m_insideIndex == SpIndex_ShowMenu ? 12 : m_insideIndex), true, false);
        if (m_insideIndex == SpIndex_Replace_ && m_replaceItemIndex >= 1)
            CheckMenuRadioItem(search.hwnd(), 0, UINT(qMax(0, search.GetItemCount() - 1)),
                               UINT(m_replaceItemIndex - 1), MF_BYPOSITION);
    }
    const std::array<bool, 13> enabled = dragactions::ActionMenuEnabling(DragType, nFull);
    for (int position = 0; position < 13; ++position) {
        // Position 11 is the separator, which has nothing to enable.
        if (position != 11)
            menu.EnableItem(UINT(position), enabled[size_t(position)], false);
    }
    return menu.Popup2(hWndParent, true, 0, 0, TPM_RETURNCMD);
}

void cDragDropEvent::PopMenuInSetup(QWidget* hWndParent)
{
    const int id = PopMenu(hWndParent, true);
    // Stores the choice without running it. The ids are turned back by subtraction: 105 gives
    // action 5, and 203 gives the search action with engine 3. Any other id leaves the slot as it
    // was.
    if (id >= 100 && id <= 199) {
        SetInsideIndex(id - 100);
    } else if (id >= 200 && id <= 299) {
        m_insideIndex = SpIndex_Replace_;
        m_replaceItemIndex = id - 200;
    } else if (id == 300) {
        m_insideIndex = SpIndex_ShowMenu;
    }
}

void cDragDropEvent::ShowActionMenu()
{
    const int id = PopMenu(mainWindow(), false);
    if (id >= 100 && id <= 199) {
        // The chosen action runs on the current drag but is not stored in the slot. With -1 as
        // page index, a new tab gets no position next to a page.
        Execute2(id - 100, -1);
    } else if (id >= 200 && id <= 299) {
        if (IMainForm* main = mainGlobals().gMainForm) {
            int engine = id - 200;
            // Calls the search directly instead of through Execute2, which would use the slot's
            // stored engine and not the one just picked.
            main->OpenSearchPage(engine, dragGlobals().gSelfDrag.SrcStr);
        }
    }
}
