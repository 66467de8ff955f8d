// The page window's smaller services: running a script in the page or its
// frames, scrolling the frame under the mouse, focus, and the window size a
// script of the page asked for.
#include "pagehost/frmBrowser.h"

#include "app/AppGlobals.h"
#include "mainwindow/MainGlobals.h"

#include <QCursor>
#include <QPointer>

using namespace webctl;

namespace {

constexpr auto kRunScriptOp = "pagehost.runScript";
constexpr auto kScrollScreenOp = "pagehost.scrollScreen";

} // namespace

// Registered with the text tools (frmBrowser_Find.cpp calls it through
// RegisterContentOperations).
void RegisterServiceOperations()
{
    // The agent's world is not the page's: the script goes into the frame's
    // document as a script element, so it runs as the page's own scripts do.
    FrameAgent::registerOperation(
        QLatin1String(kRunScriptOp),
        QStringLiteral("function(a) { if (!a || typeof a.code !== 'string' || !document.documentElement) return false;"
                       " var s = document.createElement('script'); s.textContent = a.code;"
                       " document.documentElement.appendChild(s); s.remove(); return true; }"));
    // One screen of the frame's view, less 20 pixels that stay in view.
    FrameAgent::registerOperation(
        QLatin1String(kScrollScreenOp),
        QStringLiteral("function(a) { var d = document.documentElement;"
                       " var h = (d && d.clientHeight) || window.innerHeight;"
                       " window.scrollBy(0, a && a.down ? h - 20 : 20 - h); return h; }"));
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
    QVariantMap args;
    args[QStringLiteral("code")] = nScript;
    newInSelfScript = true;
    QPointer<frmBrowser> self(this);
    auto finished = [self](const FrameResults& results) {
        if (!self)
            return;
        self->newInSelfScript = false;
        for (const FrameResult& r : results)
            if (!r.error.isEmpty())
                self->logFailure(QStringLiteral("RunScript"), r.error);
    };
    if (frame)
        m_webMe->RunAgentIn(*frame, QLatin1String(kRunScriptOp), args, finished);
    else
        m_webMe->RunAgent(QLatin1String(kRunScriptOp), args, finished);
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

void frmBrowser::ActiveMe(const bool& fActive)
{
    if (!appGlobals().gMainWindowActive)
        return;
    if (fActive) {
        mainGlobals().gFocusState = 101;
        try {
            UpdateTabCaption();
        } catch (...) {
        }
    }
    if (m_vCWebMe) {
        try {
            m_vCWebMe->setFocus(fActive);
        } catch (...) {
        }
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
