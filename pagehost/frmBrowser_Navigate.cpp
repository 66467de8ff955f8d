// Navigation, history and the small page commands.
#include "pagehost/frmBrowser.h"
#include "platform/addresstext.h"
#include "platform/failurereason.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mStringUtil.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/mPageCapture.h"
#include "platform/AppError.h"
#include "platform/codepage.h"
#include "platform/shell.h"
#include "platform/shelldlg.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMessageBox.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>

using namespace webctl;

// Carries out the page commands: loading an address, stepping through history, saving, capturing,
// showing the source, filing a favorite, and setting text size and zoom. An address is first
// checked, then put to the page rules, and only then reaches the control, so a rule can divert it
// to an outside program. Without m_webMe some commands return quietly, while SaveWeb, ViewSource
// and SetPageZoom throw. The history menu stays empty unless LogConnect ran while the control
// existed.
void frmBrowser::Navigate(const QString& URL, bool nExe, const QString& PostData)
{
    if (!m_webMe)
        return;
    const QString address = pagehost::NavigableAddress(URL);
    if (address.isEmpty())
        return;
    m_navigationStarted = true;
    // A result of 1 means a rule gave the address to an outside program, so the control must not
    // load it too. On 0 the rule's settings are already in place for the load below; on -1 nothing
    // changed.
    if (ApplyPageRule(address, true, nExe ? -1 : 0) == 1)
        return;
    if (PostData.isEmpty()) {
        m_webMe->Navigate2(address);
    } else {
        // PostData is only converted to bytes here, so the caller must pass it already
        // form-encoded, as the header declares.
        m_webMe->Navigate2(address, 0, QString(), codepage::toAnsi(PostData),
                           QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n"));
    }
}

bool frmBrowser::LogConnect()
{
    // The control keeps its own travel log; the page reads it through the
    // control.
    m_travelLog = m_webMe != nullptr;
    return false;
}

// The sign of nStep picks the loop: 2 goes forward twice, -2 skips the first loop and goes back
// twice, 0 does nothing. Each step has its own failure guard.
void frmBrowser::WebGo(int nStep)
{
    if (!m_webMe)
        return;
    for (int i = 0; i < nStep; ++i) {
        SkipOnFailure(QStringLiteral("WebGo"), [&] {
            m_webMe->GoForward();
        });
    }
    for (int i = 0; i < -nStep; ++i) {
        SkipOnFailure(QStringLiteral("WebGo"), [&] {
            m_webMe->GoBack();
        });
    }
}

void frmBrowser::SetHistoryButton(int flags, cPopMenu& vPMnu)
{
    vPMnu.ClearItems();
    if (!m_travelLog || !m_webMe)
        return;
    const QList<WebBrowserControl::TravelLogEntry> entries = m_webMe->TravelLog(flags);
    int n = 0;
    for (const auto& e : entries) {
        ++n;
        // The eleventh entry only proves that there are more than ten: it becomes the "More" item
        // and ends the list. Exactly ten entries get no such item. Shown entries carry ids 1 to
        // 10, and "More" carries 0.
        if (n > 10) {
            vPMnu.Add(QString(), 2048, 0);
            vPMnu.Add(QStringLiteral("More"), 3, 0);
            return;
        }
        const QString title = e.Title.trimmed();
        vPMnu.Add(title.isEmpty() ? addresstext::ForDisplay(e.URL.trimmed()) : title, 0, quintptr(n));
    }
}

void frmBrowser::SaveWeb()
{
    if (!m_webMe)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("No control"));
    m_webMe->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DODEFAULT);
}

void frmBrowser::SaveWebAsPic(const QString& FileString, bool bView)
{
    // The result can arrive after this window is gone, so the callback holds a guarded pointer and
    // then shows the box without a parent.
    QPointer<frmBrowser> self(this);
    SavePageAsImage(m_webMe, FileString, bView, [self, FileString](int result) {
        if (result == 2)
            return;
        // A picture that was taken but could not be written is told too: the
        // user would otherwise look for a file that is not there.
        const QString text = result == 0
            ? QStringLiteral("发生错误，没有完成网页截图……\r\n很可能是当前页不是网页。")
            : QStringLiteral("网页截图没有保存到文件：\r\n") + FileString;
        // The whole page's picture arrives in the engine's delivery: the box
        // runs no loop of its own there.
        OpenMessageBox(self ? self->window() : nullptr, QMessageBox::Critical, QStringLiteral("错误"), text);
    });
}

void frmBrowser::ViewSource()
{
    if (!m_webMe)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("No control"));
    const QString address = m_webMe->LocationURL();
    MainGlobals& g = mainGlobals();
    if (address.isEmpty() || !g.gMainForm)
        return;
    int tab = -1;
    // Slots count from 1, so the range is checked before the lookup. A tab button with index 3
    // gives 4, the place right after this page; without a button tab stays -1.
    if (tagIndex >= 1 && tagIndex <= kMaxPages && g.gPages[size_t(tagIndex)] && g.gPages[size_t(tagIndex)]->TabBtn)
        tab = int(g.gPages[size_t(tagIndex)]->TabBtn->index) + 1;
    bool back = false;
    g.gMainForm->NewWebbrowser(QStringLiteral("view-source:") + address, nullptr, back, false, tab, false);
}

void frmBrowser::AddToFavorite()
{
    const AppGlobals& a = appGlobals();
    QString folder;
    if (a.gFavUseDefaultPath == 1) {
        folder = shell::SHGetSpecialFolderPath(shell::CSIDL_FAVORITES);
    } else {
        folder = a.gFavCustomPath;
        // The two-character prefix is cut and the rest is joined directly to gAppPath, so that
        // path has to end in its own separator.
        if (folder.startsWith(QLatin1String("./")) || folder.startsWith(QLatin1String(".\\")))
            folder = a.gAppPath + folder.mid(2);
        folder = ResolveRelativePath(folder);
    }
    const SaveResult added = ShowAddFavDialog(folder, pagehost::FavoriteTitle(m_pageTitle), m_currentAddress);
    // The log keeps the raw reason; the user sees the wording from UserReason.
    if (!added) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("AddToFavorite\t") + added.reason, true);
        QMessageBox box(QMessageBox::Information, shellSettings().gAppTitle,
                        QStringLiteral("wo get an error...\n") + failure::UserReason(added.reason), QMessageBox::Ok, window());
        box.exec();
    }
}

void frmBrowser::AddFavorite(const QString& vUrl, const QString& vTitle)
{
    Q_UNUSED(vUrl);
    Q_UNUSED(vTitle);
    AddToFavorite();
}

SaveResult frmBrowser::ShowAddFavDialog(const QString& folder, const QString& title, const QString& address)
{
    if (folder.isEmpty())
        return SaveResult::Failed(QStringLiteral("没有可用的收藏夹文件夹"));
    QString problem;
    const QString file = shelldlg::DoAddToFavDlg(window(), folder, title, &problem);
    // No file and no problem text counts as success, so AddToFavorite shows no error box for it.
    if (file.isEmpty())
        return problem.isEmpty() ? SaveResult::Ok() : SaveResult::Failed(problem);
    if (!shell::WriteInternetShortcut(file, address, &problem))
        return SaveResult::Failed(QDir::toNativeSeparators(file) + QStringLiteral("：") + problem);
    return SaveResult::Ok();
}

int frmBrowser::WebFontSize() const
{
    if (!m_webMe)
        return -1;
    // Stays -1 if the query fails, the same answer as for a missing control.
    int size = -1;
    SkipOnFailure(QStringLiteral("WebFontSize"), [&] {
        QVariant out;
        m_webMe->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, QVariant(), &out);
        size = out.toInt();
    });
    return size;
}

void frmBrowser::setWebFontSize(int lWebFontSize)
{
    if (lWebFontSize < 0 || lWebFontSize > 4 || !m_webMe)
        return;
    SkipOnFailure(QStringLiteral("setWebFontSize"), [&] {
        m_webMe->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DODEFAULT, lWebFontSize);
    });
}

void frmBrowser::ChangeWebFontSize()
{
    // Cycles through 0 to 4: 3 becomes 4, and 4 becomes 5 and wraps to 0. An unknown size of -1
    // also leads to 0.
    int size = WebFontSize() + 1;
    if (size > 4)
        size = 0;
    setWebFontSize(size);
}

void frmBrowser::SetPageZoom(float nSize)
{
    if (!m_webMe)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("No control"));
    // Six significant digits hide the float's rounding error, so 1.1f is written as 1.1, with a
    // point in any locale. The script does nothing while the document has no body.
    m_webMe->ExecScript(QStringLiteral("if (document.body) document.body.style.zoom = '%1';")
                            .arg(QString::number(double(nSize), 'g', 6)));
}
