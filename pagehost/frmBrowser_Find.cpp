// The page window's text tools: keyword highlighting and find in page, over
// the page's document and the documents of all its frames. The frames do the
// document work through the frame agent; the decisions (which word, where a
// search goes on) are the plain functions of mPageContent.
#include "pagehost/frmBrowser.h"

#include "app/AppGlobals.h"
#include "pagehost/ShellSettings.h"

#include "uikit/mMessageBox.h"
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

using namespace webctl;

namespace {

constexpr auto kHightLight2Op = "pagehost.highlight";
constexpr auto kFindAllOp = "pagehost.findAll";
constexpr auto kSelectMatchOp = "pagehost.selectMatch";

// The text nodes of the body that a reader sees, with the offset of each in
// the body's text. Script, style and form-field text is left out.
const char* const kTextNodes =
    "function textNodes(body) {"
    " var nodes = [], text = '';"
    " var skip = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEXTAREA: 1, TITLE: 1 };"
    " var walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT, { acceptNode: function(n) {"
    "  for (var p = n.parentNode; p && p !== body; p = p.parentNode) if (skip[p.nodeName]) return NodeFilter.FILTER_REJECT;"
    "  return NodeFilter.FILTER_ACCEPT; } });"
    " for (var n = walker.nextNode(); n; n = walker.nextNode()) { nodes.push({ node: n, at: text.length }); text += n.data; }"
    " return { nodes: nodes, text: text }; }";

// args: word, on, matchCase, wholeWord, forms (the spellings to unmark).
// Marks each occurrence inside one text node with a span of its own, so that
// the occurrence keeps its own spelling; the search goes on after the mark.
// Unmarking takes only spans of exactly that style holding exactly one of
// the spellings, and leaves the rest of the document as it is. Returns the
// number of occurrences marked or unmarked.
const char* const kHightLight2 =
    "function(a) {"
    " var body = document.body;"
    " if (!body || !a || typeof a.word !== 'string' || !a.word) return 0;"
    " var count = 0;"
    " if (!a.on) {"
    "  var spans = body.querySelectorAll('span[style]');"
    "  var forms = Array.isArray(a.forms) ? a.forms : [a.word];"
    "  for (var i = 0; i < spans.length; ++i) {"
    "   var s = spans[i];"
    "   if (s.getAttribute('style').replace(/[\\s;]/g, '').toLowerCase() !== 'background-color:yellow') continue;"
    "   if (forms.indexOf(s.textContent) < 0) continue;"
    "   var p = s.parentNode;"
    "   while (s.firstChild) p.insertBefore(s.firstChild, s);"
    "   p.removeChild(s); p.normalize(); ++count; }"
    "  return count; }"
    " var fold = function(t) { return a.matchCase ? t : t.toLowerCase(); };"
    " var word = fold(a.word);"
    " var isWordChar = function(c) { return !!c && /[\\w\\u00C0-\\uFFFF]/.test(c) && !/[\\u3000-\\u303F\\uFF00-\\uFFEF]/.test(c); };"
    " var list = textNodes(body).nodes;"
    " for (var k = 0; k < list.length; ++k) {"
    "  var node = list[k].node;"
    "  var from = 0;"
    "  while (node) {"
    "   var text = fold(node.data);"
    "   if (text.length !== node.data.length) break;"
    "   var at = text.indexOf(word, from);"
    "   if (at < 0) break;"
    "   if (a.wholeWord && (isWordChar(node.data.charAt(at - 1)) || isWordChar(node.data.charAt(at + word.length)))) {"
    "    from = at + 1; continue; }"
    "   var hit = node.splitText(at);"
    "   var rest = hit.splitText(word.length);"
    "   var mark = document.createElement('span');"
    "   mark.setAttribute('style', 'background-color: yellow');"
    "   hit.parentNode.insertBefore(mark, hit);"
    "   mark.appendChild(hit);"
    "   ++count; node = rest; from = 0; } }"
    " return count; }";

// args: word. The offsets of every occurrence (case ignored) in the body's
// text, in order; null for a frame without a body.
const char* const kFindAll =
    "function(a) {"
    " var body = document.body;"
    " if (!body || !a || typeof a.word !== 'string' || !a.word) return null;"
    " var text = textNodes(body).text;"
    " var low = text.toLowerCase(), word = a.word.toLowerCase();"
    " if (low.length !== text.length) { low = text; word = a.word; }"
    " var out = [];"
    " for (var at = low.indexOf(word); at >= 0 && out.length < 100000; at = low.indexOf(word, at + 1)) out.push(at);"
    " return out; }";

// args: offset, length. Selects that stretch of the body's text and scrolls
// it into view; false when the text has changed under it.
const char* const kSelectMatch =
    "function(a) {"
    " var body = document.body;"
    " if (!body || !a) return false;"
    " var list = textNodes(body).nodes;"
    " var start = a.offset, end = a.offset + a.length;"
    " var range = document.createRange(), started = false;"
    " for (var i = 0; i < list.length; ++i) {"
    "  var n = list[i].node, at = list[i].at, len = n.data.length;"
    "  if (!started && start < at + len) { range.setStart(n, start - at); started = true; }"
    "  if (started && end <= at + len) {"
    "   range.setEnd(n, end - at);"
    "   var sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(range);"
    "   var r = range.getBoundingClientRect();"
    "   if (r.top < 0 || r.bottom > window.innerHeight || r.left < 0 || r.right > window.innerWidth)"
    "    window.scrollBy(r.left < 0 || r.right > window.innerWidth ? r.left - window.innerWidth / 2 : 0,"
    "                    r.top - window.innerHeight / 2);"
    "   return true; } }"
    " return false; }";

QString withTextNodes(const char* body)
{
    // Each operation is one function expression; the helper goes inside it.
    QString f = QString::fromLatin1(body);
    const int brace = f.indexOf(u'{');
    return f.insert(brace + 1, QString::fromLatin1(kTextNodes));
}

} // namespace

void RegisterServiceOperations();

void frmBrowser::RegisterContentOperations()
{
    RegisterServiceOperations();
    FrameAgent::registerOperation(QLatin1String(kHightLight2Op), withTextNodes(kHightLight2));
    FrameAgent::registerOperation(QLatin1String(kFindAllOp), withTextNodes(kFindAll));
    FrameAgent::registerOperation(QLatin1String(kSelectMatchOp), withTextNodes(kSelectMatch));
}

void frmBrowser::HightLight(const QString& nStr, const bool& IsLight, int IsCase, int IsMatchHW)
{
    const QString word = pagehost::HighlightWord(nStr);
    if (word.isEmpty() || !m_webMe)
        return;
    QVariantMap args;
    args[QStringLiteral("word")] = word;
    args[QStringLiteral("on")] = IsLight;
    args[QStringLiteral("matchCase")] = IsCase == 1;
    args[QStringLiteral("wholeWord")] = IsMatchHW == 1;
    args[QStringLiteral("forms")] = QStringList{word, word.toUpper(), word.toLower()};
    QPointer<frmBrowser> self(this);
    m_webMe->RunAgent(QLatin1String(kHightLight2Op), args, [self](const FrameResults& results) {
        if (!self)
            return;
        for (const FrameResult& r : results)
            if (!r.error.isEmpty())
                appGlobals().gErrorLog.AddLog(QStringLiteral("HightLinght:") + r.error, true);
    });
}

void frmBrowser::FindWord(const QString& nWord, std::function<void(bool)> done)
{
    if (nWord.trimmed().isEmpty() || !m_webMe)
        return;
    pagehost::BeginFind(m_find, nWord);
    QPointer<frmBrowser> self(this);
    QVariantMap args;
    args[QStringLiteral("word")] = nWord;
    m_webMe->RunAgent(QLatin1String(kFindAllOp), args, [self, nWord, done](const FrameResults& results) {
        if (!self)
            return;
        QList<pagehost::FrameMatches> frames;
        for (const FrameResult& r : results) {
            if (!r.error.isEmpty()) {
                // The search of this frame failed: the call ends, the state
                // stays where it stood.
                appGlobals().gErrorLog.AddLog(QStringLiteral("FindWord:") + r.error, true);
                if (done)
                    done(false);
                return;
            }
            pagehost::FrameMatches f{r.path, {}};
            for (const QVariant& v : r.value.toList())
                f.offsets << v.toInt();
            frames << f;
        }
        if (self->m_find.mFindWord != nWord) {
            // Another search started meanwhile; it has the word now.
            if (done)
                done(false);
            return;
        }
        if (!pagehost::NextMatch(self->m_find, frames)) {
            // Told without a loop of its own: this is the engine's delivery
            // of the answer, and every page waits until it returns.
            if (done)
                done(false);
            OpenMessageBox(self, QMessageBox::Warning, shellSettings().gAppTitle, QStringLiteral("文档搜索完毕"));
            return;
        }
        QVariantMap sel;
        sel[QStringLiteral("offset")] = self->m_find.mFindBookmark;
        sel[QStringLiteral("length")] = nWord.size();
        if (!self->m_webMe) {
            if (done)
                done(false);
            return;
        }
        self->m_webMe->RunAgentIn(self->m_find.mFindFrame, QLatin1String(kSelectMatchOp), sel,
                                  [done](const FrameResults& r) {
                                      if (done)
                                          done(!r.isEmpty() && r.first().value.toBool());
                                  });
    });
}
