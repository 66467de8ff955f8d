// A frame found under the mouse (for a gesture's script, for scrolling) is
// named with its document: what is sent to it later reaches that document or
// nothing, even when the page has moved its frames in between. Two origins
// on 127.0.0.1: a top page of origin A with a frame of A above one of B.
#include "TwoOriginFixture.h"

#include "support/Wait.h"


using namespace webctl;

namespace {

class FrameReferenceTest : public TwoOriginTest {
protected:
    static void SetUpTestSuite()
    {
        TwoOriginTest::SetUpTestSuite();
        FrameAgent::registerOperation(QStringLiteral("test.state"),
                                      QStringLiteral("function() { return { url: String(location.href),"
                                                     " mark: document.body ? document.body.getAttribute('data-mark') : null }; }"));
        const QByteArray style = "display:block;border:0;width:400px;height:200px";
        server->setPage("/ref/top", "<html><body style=\"margin:0\"><iframe id=\"x\" src=\"/ref/x\" style=\"" + style
                                        + "\"></iframe><iframe id=\"y\" src=\""
                                        + serverB->url(QStringLiteral("/ref/y")).toEncoded() + "\" style=\"" + style
                                        + "\"></iframe></body></html>");
        server->setPage("/ref/x", "<html><body>x</body></html>");
        serverB->setPage("/ref/y", "<html><body>y</body></html>");
    }
    // Every sub-frame's address and mark, in frame order.
    static QList<QVariantMap> frames(frmBrowser* page)
    {
        QList<QVariantMap> out;
        bool done = false;
        page->webMe()->RunAgent(QStringLiteral("test.state"), {}, [&](const FrameResults& results) {
            for (const FrameResult& r : results)
                if (!r.path.isEmpty())
                    out << (r.answered ? r.value.toMap() : QVariantMap());
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return out;
    }
};

TEST_F(FrameReferenceTest, AFrameFoundUnderTheMouseIsReachedOnlyWithItsDocument)
{
    const int slot = open("/ref/top");
    frmBrowser* page = main->page(slot);
    const QString a = url("/ref/x"), b = serverB->url(QStringLiteral("/ref/y")).toString();
    ASSERT_TRUE(WaitFor(
        [&] {
            const QList<QVariantMap> f = frames(page);
            return f.size() == 2 && f[0].value("url") == a && f[1].value("url") == b;
        },
        kWait));

    QString found = QStringLiteral("<no answer>");
    const QPoint inA = page->webMe()->InputWidget()->mapToGlobal(QPoint(100, 100));
    page->FindFrameFromPoint(inA.x(), inA.y(), [&](const QString& frame) { found = frame; });
    ASSERT_TRUE(WaitFor([&] { return found != QLatin1String("<no answer>"); }, kWait));
    ASSERT_TRUE(found.startsWith(QLatin1String("0#"))) << found.toStdString();

    // While A's frame keeps its place, a gesture's script runs in it.
    const QString mark = QStringLiteral("document.body.setAttribute('data-mark', 'ran');");
    page->RunScript2(mark, QStringLiteral("javascript"), found);
    ASSERT_TRUE(WaitFor([&] { return frames(page).value(0).value("mark") == QLatin1String("ran"); }, kWait))
        << errorLog().toStdString() << frames(page).value(0).value("mark").toString().toStdString();
    page->RunScript2(QStringLiteral("document.body.removeAttribute('data-mark');"), QStringLiteral("javascript"), found);
    ASSERT_TRUE(WaitFor([&] { return frames(page).value(0).value("mark").isNull(); }, kWait));

    // The page moves A's frame to the end: it loads again, last, and B's
    // document is first now.
    bool moved = false;
    page->webMe()->ExecScript(QStringLiteral("document.body.appendChild(document.getElementById('x')); true;"),
                              [&](const QVariant&) { moved = true; });
    ASSERT_TRUE(WaitFor(
        [&] {
            const QList<QVariantMap> f = frames(page);
            return moved && f.size() == 2 && f[0].value("url") == b && f[1].value("url") == a;
        },
        kWait))
        << moved << " " << frames(page).value(0).value("url").toString().toStdString() << " "
        << frames(page).value(1).value("url").toString().toStdString();

    // The same reference now reaches no document: B's refuses it, and A's
    // new one is not looked for.
    page->RunScript2(mark, QStringLiteral("javascript"), found);
    ASSERT_TRUE(WaitFor([&] { return errorLog().contains(QLatin1String("another document")); }, kWait))
        << errorLog().toStdString();
    for (const QVariantMap& f : frames(page))
        EXPECT_TRUE(f.value("mark").isNull()) << f.value("url").toString().toStdString();
}

} // namespace
