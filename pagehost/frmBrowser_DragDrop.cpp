// Drag and drop on the page: the drag record of a drag that starts in a page,
// the drag actions run on its drop, and drops from other pages and programs.
#include "pagehost/frmBrowser.h"

#include "app/AppGlobals.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/DataObjectWB.h"
#include "pagehost/cSelfDrag.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/mDragDecisions.h"
#include "pagehost/mPageHooks.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// The engine's file of a dragged picture goes when the drag ends; the drag
// actions work on a copy of it in a folder of this run.
QString KeepDroppedFile(const QString& file)
{
    const QString folder = shell::ProgramTempFolder();
    static int serial = 0;
    if (folder.isEmpty() || !QFileInfo(file).isFile())
        return QString();
    const auto placeOf = [&folder](int n) { return folder + QStringLiteral("/drag-%1").arg(n); };
    const QString place = placeOf(++serial);
    const QString copy = place + QLatin1Char('/') + QFileInfo(file).fileName();
    if (!QDir().mkpath(place) || !QFile::copy(file, copy)) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("Drop\tpicture file\t") + file, true);
        return QString();
    }
    // Only the latest picture is kept.
    if (serial > 1)
        QDir(placeOf(serial - 1)).removeRecursively();
    return copy;
}

int tabPosition(int slot)
{
    const MainGlobals& m = mainGlobals();
    if (slot < 1 || slot > kMaxPages || !m.gPages[size_t(slot)] || !m.gPages[size_t(slot)]->TabBtn)
        return -1;
    return int(m.gPages[size_t(slot)]->TabBtn->index);
}

// The record of a drag inside the program's pages, null while the main
// window has not set it.
cSelfDrag* selfDragRecord()
{
    const auto& record = pageHooks().selfDrag;
    return record ? record() : nullptr;
}

} // namespace

void frmBrowser::OLEDrag_OLEDragEnter(DataObjectWB& Data, int KeyState, int x, int y, int& Effect)
{
    cSelfDrag* record = selfDragRecord();
    if (!record)
        return;
    cSelfDrag& d = *record;
    d.dragX = x;
    d.dragY = y;
    // A drag from another program leaves nothing behind.
    if (!Data.FromThisProgram()) {
        d.Reset();
        return;
    }
    d.Reset();
    d.SelfDraging = true;
    d.DragFormIndex = tagIndex;
    d.SrcType = Data.GetHtmlDragDropType();
    if (d.SrcType == QLatin1String("img")) {
        d.SrcStr = Data.GetImageUrl();
    } else {
        d.SrcType = QStringLiteral("text");
        d.SrcStr = Data.GetText();
    }
    d.SrcHtmlText = Data.GetFragment(Data.GetCFHtml());
    d.SelRange = GetSelection();
}

void frmBrowser::OLEDrag_OLEDragOver(DataObjectWB&, int, int, int, int&) {}

QString frmBrowser::GetSelection() const { return m_webMe ? m_webMe->SelectedText() : QString(); }

void frmBrowser::openDropped(const QString& address)
{
    // A script or data address dropped on the page is not opened.
    if (!dragdrop::OpenableAddress(address)) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("Drop\trefused address\t") + address.left(300), true);
        return;
    }
    Navigate(address, false, QString());
}

void frmBrowser::OLEDrag_OLEDragDrop(DataObjectWB& Data, int KeyState, int x, int y, int& Effect)
{
    cSelfDrag* record = selfDragRecord();
    if (!record)
        return;
    cSelfDrag& d = *record;
    const QStringList files = Data.Files();
    if (!d.SelfDraging) {
        QString text = Data.GetText().trimmed();
        if (text.isEmpty() && !files.isEmpty())
            text = files.first().trimmed();
        if (!text.isEmpty())
            openDropped(text);
        return;
    }
    if (d.SrcStr.isEmpty())
        return;
    if (d.DragFormIndex != tagIndex) {
        openDropped(d.SrcStr);
        return;
    }
    const int direction = dragdrop::GetDragDirection(d.dragX, d.dragY, x, y);
    if (direction < 0 || direction > 3)
        return;
    if (Effect & dataobject::DROPEFFECT_LINK)
        d.SrcType = QStringLiteral("url");
    int kind = 2;
    int position = -1;
    if (d.SrcType == QLatin1String("img")) {
        if (!files.isEmpty())
            d.SrcFilePath = KeepDroppedFile(files.first());
        kind = 1;
    } else if (d.SrcType == QLatin1String("url") || dragdrop::TextLooksLikeAddress(d.SrcStr)) {
        kind = 0;
        position = tabPosition(tagIndex);
    }
    // The action runs once the drop has returned to the drag source: it may
    // open menus and dialogs, or close this page.
    QTimer::singleShot(0, qApp, [kind, direction, position] {
        if (const auto& action = pageHooks().dragAction)
            action(kind, direction, position);
    });
}
