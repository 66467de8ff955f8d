// The content filters of a page window, run on the page and every frame:
// hiding floating boxes once they move, removing embedded objects and Flash
// movies, and removing the handlers with which a page blocks the context
// menu, selection and dragging. The work is done by frame-agent operations
// in each frame's document; the page's own handlers on the top document are
// cleared in the page's script world as well, where the page set them.
#include "pagehost/frmBrowser.h"

#include "app/AppGlobals.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QPointer>

using webctl::FrameResults;

namespace {

constexpr auto kNoShowFloat2Op = "pagehost.noShowFloat";
constexpr auto kNoShowObject2Op = "pagehost.noShowObject";
constexpr auto kMouseLimitOp = "pagehost.clearMouseLimit";

// Runs a filter operation in every frame of the control; `seen` gets the
// frames' answers, then `done` runs (at once without a control).
void runOnFrames(webctl::WebBrowserControl* control, const char* op, std::function<void()> done,
                 std::function<void(const FrameResults&)> seen = {})
{
    if (!control) {
        if (done)
            done();
        return;
    }
    control->RunAgent(QLatin1String(op), QVariant(), [done, seen](const FrameResults& results) {
        if (seen)
            seen(results);
        if (done)
            done();
    });
}

} // namespace

void frmBrowser::RegisterFilterOperations()
{
    static const bool registered = [] {
        // Absolutely positioned div, span and img boxes are watched; the
        // first change of their top or left position hides and empties them.
        webctl::FrameAgent::registerOperation(
            QLatin1String(kNoShowFloat2Op),
            QStringLiteral(
                "function() { var watched = 0, tags = ['div', 'span', 'img'];"
                " tags.forEach(function(tag) { var els = document.getElementsByTagName(tag);"
                "  for (var i = els.length - 1; i >= 0; --i) { var el = els[i];"
                "   try { if (el.__corvaneNoFloat || String(el.style.position).toLowerCase() !== 'absolute') continue;"
                "    el.__corvaneNoFloat = true; ++watched;"
                "    (function(el) { var top = el.style.top, left = el.style.left;"
                "     var ob = new MutationObserver(function() {"
                "      if (el.style.top === top && el.style.left === left) return;"
                "      ob.disconnect(); el.style.display = 'none'; el.style.visibility = 'hidden';"
                "      el.innerHTML = ''; });"
                "     ob.observe(el, { attributes: true, attributeFilter: ['style'] }); })(el);"
                "   } catch (e) {} } });"
                " return watched; }"));
        // Object elements and embedded Flash movies leave the document; a
        // failure stops the walk and is reported.
        webctl::FrameAgent::registerOperation(
            QLatin1String(kNoShowObject2Op),
            QStringLiteral(
                "function() { var all = document.getElementsByTagName('*'), removed = 0;"
                " for (var i = all.length - 1; i >= 0; --i) { var el = all[i]; if (!el) continue;"
                "  var tag = String(el.tagName).toLowerCase();"
                "  if (tag === 'object' || (tag === 'embed'"
                "      && String(el.getAttribute('src') || '').toLowerCase().endsWith('.swf'))) {"
                "   el.remove(); ++removed; } }"
                " return removed; }"));
        // Handlers written into the document as attributes; each step goes
        // on when one fails.
        webctl::FrameAgent::registerOperation(
            QLatin1String(kMouseLimitOp),
            QStringLiteral(
                "function() { var d = document, b = d.body;"
                " ['onmousedown', 'onmouseup', 'oncontextmenu', 'onselectstart'].forEach(function(n) {"
                "  try { d.documentElement.removeAttribute(n); } catch (e) {} });"
                " if (b) ['onselectstart', 'oncontextmenu', 'onmousedown', 'onmouseup', 'ondragstart']"
                "  .forEach(function(n) { try { b.removeAttribute(n); } catch (e) {} });"
                " return true; }"));
        return true;
    }();
    Q_UNUSED(registered);
}

void frmBrowser::NoShowFloat(std::function<void()> done) { runOnFrames(m_webMe, kNoShowFloat2Op, std::move(done)); }

void frmBrowser::NoShowObject(std::function<void()> done)
{
    runOnFrames(m_webMe, kNoShowObject2Op, std::move(done), [](const FrameResults& results) {
        for (const webctl::FrameResult& r : results)
            if (!r.error.isEmpty())
                appGlobals().gErrorLog.AddLog(QStringLiteral("NoShowObject2\t") + r.error, true);
    });
}

void frmBrowser::ClearMouseLimit(std::function<void()> done)
{
    // The handlers live in the page's own script world: they are cleared
    // there, in the page and every frame it may reach; the frame agents then
    // take the handler attributes out of frames from other sites too.
    if (m_webMe)
        m_webMe->ExecScript(QStringLiteral(
            "(function clear(w) { try { var d = w.document, b = d.body;"
            " ['onmousedown', 'onmouseup', 'oncontextmenu', 'onselectstart'].forEach(function(n) {"
            "  try { d[n] = null; } catch (e) {} });"
            " if (b) ['onselectstart', 'oncontextmenu', 'onmousedown', 'onmouseup', 'ondragstart']"
            "  .forEach(function(n) { try { b[n] = null; } catch (e) {} }); } catch (e) {}"
            " for (var i = 0; i < w.frames.length; ++i) clear(w.frames[i]); })(window)"));
    runOnFrames(m_webMe, kMouseLimitOp, std::move(done));
}
