// The page window's smaller services: running a script in the page or its
// frames, scrolling the frame under the mouse, focus, and the window size a
// script of the page asked for.
#include "pagehost/frmBrowser.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "mainstate/MainGlobals.h"

#include <QCursor>
#include <QPointer>

using namespace webctl;

namespace {

constexpr auto kScrollScreenOp = "pagehost.scrollScreen";
constexpr auto kScrollByOp = "pagehost.scrollBy";

} // namespace

// Registered with the text tools (frmBrowser_Find.cpp calls it through
// RegisterContentOperations).
void RegisterServiceOperations()
{
    // One screen of the frame's view, less 20 pixels that stay in view.
    FrameAgent::registerOperation(
        QLatin1String(kScrollScreenOp),
        QStringLiteral("function(a) { var d = document.documentElement;"
                       " var h = (d && d.clientHeight) || window.innerHeight;"
                       " window.scrollBy(0, a && a.down ? h - 20 : 20 - h); return h; }"));
    // The frame's window scrolled by a number of pixels.
    FrameAgent::registerOperation(
        QLatin1String(kScrollByOp),
        QStringLiteral("function(a) { var x = Number(a && a.x) || 0, y = Number(a && a.y) || 0;"
                       " window.scrollBy(x, y); return true; }"));
}

void frmBrowser::RunScript(const QString& nScript, const QString& nLanguage, const int& nRunType)
{
    if (!m_webMe)
        return;
    if (nRunType == 1) {
        // The page and every frame.
        RunInFrames(nScript, nLanguage, std::nullopt);
        return;
    }
    if (nRunType == 2) {
        const QPoint at = QCursor::pos();
        QPointer<frmBrowser> self(this);
        FindFrameFromPoint(at.x(), at.y(), [self, nScript, nLanguage](const QString& path) {
            if (self && !path.isNull())
                self->RunScript2(nScript, nLanguage, path);
        });
        return;
    }
    RunScript2(nScript, nLanguage, QString());
}

void frmBrowser::RunScript2(const QString& nScript, const QString& nLanguage, const QString& nWin)
{
    RunInFrames(nScript, nLanguage, nWin.isNull() ? QStringLiteral("") : nWin);
}

void frmBrowser::RunInFrames(const QString& nScript, const QString& nLanguage, const std::optional<QString>& frame)
{
    if (!m_webMe)
        return;
    const QString language = nLanguage.trimmed().toLower();
    if (!language.isEmpty() && language != QLatin1String("javascript") && language != QLatin1String("jscript")) {
        logFailure(QStringLiteral("RunScript"), QStringLiteral("不支持的脚本语言: ") + nLanguage);
        return;
    }
    // Set while the script runs: in a run in every frame the flag clears
    // once every frame's run is over (or its answer was given up), so that a
    // window the script opens in a frame is the program's too.
    newInSelfScript = true;
    const quint64 run = ++m_scriptRun;
    QPointer<frmBrowser> self(this);
    const auto returned = [self, run] {
        if (self && self->m_scriptRun == run)
            self->newInSelfScript = false;
    };
    m_webMe->RunPageScript(frame, nScript, [self](const FrameResults& results) {
        if (!self)
            return;
        // A frame where the script did not run (the page's security policy
        // refused it, its scripts are off, it did not answer) is a failed
        // step; a script that failed while it ran is not.
        if (results.isEmpty())
            self->logFailure(QStringLiteral("RunScript"), QStringLiteral("脚本未能运行: 页面或框架已不在"));
        for (const FrameResult& r : results) {
            if (r.answered && r.value.toBool())
                continue;
            const QString where = r.path.isEmpty() ? QString() : QStringLiteral(" (框架 %1)").arg(r.path);
            self->logFailure(QStringLiteral("RunScript"),
                             (r.error.isEmpty() ? QStringLiteral("脚本未能运行") : r.error) + where);
        }
    }, returned);
}

void frmBrowser::ScrollPage(bool ScrollDown)
{
    if (!m_webMe)
        return;
    const QPoint at = QCursor::pos();
    QPointer<frmBrowser> self(this);
    FindFrameFromPoint(at.x(), at.y(), [self, ScrollDown](const QString& path) {
        if (!self || path.isNull() || !self->m_webMe)
            return;
        QVariantMap args;
        args[QStringLiteral("down")] = ScrollDown;
        self->m_webMe->RunAgentIn(path, QLatin1String(kScrollScreenOp), args, [](const FrameResults&) {});
    });
}

void frmBrowser::ScrollFrameBy(const QString& framePath, int x, int y)
{
    if (!m_webMe || framePath.isNull())
        return;
    QVariantMap args;
    args[QStringLiteral("x")] = x;
    args[QStringLiteral("y")] = y;
    m_webMe->RunAgentIn(framePath, QLatin1String(kScrollByOp), args, [](const FrameResults&) {});
}

void frmBrowser::ActiveMe(const bool& fActive)
{
    if (!appGlobals().gMainWindowActive)
        return;
    if (fActive) {
        mainGlobals().gFocusState = 101;
        SkipOnFailure(QStringLiteral("ActiveMe"), [&] {
            UpdateTabCaption();
        });
    }
    if (m_vCWebMe) {
        SkipOnFailure(QStringLiteral("ActiveMe"), [&] {
            m_vCWebMe->setFocus(fActive);
        });
    }
}

int frmBrowser::GetSetWinWidth()
{
    QWidget* outer = FrameWindow();
    return mSetWidth + (outer->frameGeometry().width() - width()) + 4;
}

int frmBrowser::GetSetWinHeight()
{
    QWidget* outer = FrameWindow();
    return mSetHeight + (outer->frameGeometry().height() - height()) + 4;
}
