#include "pagehost/cIEClassFactory.h"

#include "app/mSkipStep.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/instance.h"

#include <QPointer>

namespace {
QPointer<instance::InstanceServer>& registered()
{
    static QPointer<instance::InstanceServer> server;
    return server;
}

frmBrowser* formAt(int slot)
{
    const MainGlobals& g = mainGlobals();
    if (slot < 1 || slot > kMaxPages || !g.gPages[size_t(slot)])
        return nullptr;
    return g.gPages[size_t(slot)]->webForm;
}
} // namespace

int GetAutomationBrowser()
{
    MainGlobals& g = mainGlobals();
    IMainForm* main = g.gMainForm;
    int slot = 0;
    auto newPage = [&] {
        if (!main)
            return 0;
        bool back = false;
        return main->NewWebbrowser(QString(), nullptr, back, false, -1, false);
    };
    // Every failing step is passed over (and logged) and the next one runs.
    const QString step = QStringLiteral("GetAutomationBrowser");
    if (g.gPageCount < 1) {
        SkipOnFailure(step, [&] { slot = newPage(); });
    } else {
        // An active page whose address cannot be read is taken as it is.
        bool blank = true;
        SkipOnFailure(step, [&] {
            frmBrowser* active = formAt(g.gActivePage);
            blank = !active || active->GetWebUrl() == QStringLiteral("about:blank");
        });
        if (blank)
            slot = g.gActivePage;
        else
            SkipOnFailure(step, [&] { slot = newPage(); });
    }
    // The page and its control exist once NewWebbrowser has returned; the
    // client's first call reaches them from the event loop.
    return formAt(slot) ? slot : 0;
}

void RegisterIEClassFactory(instance::InstanceServer& server)
{
    registered() = &server;
    server.ApplicationObjectHandler = [] {
        const int slot = GetAutomationBrowser();
        return slot > 0 ? slot : -1;
    };
    server.NavigateHandler = [](int pageId, const QString& url) {
        frmBrowser* f = formAt(pageId);
        if (!f || !f->webMe())
            return false;
        f->webMe()->Navigate(url);
        return true;
    };
}

void RevokeIEClassFactory()
{
    if (instance::InstanceServer* s = registered()) {
        s->ApplicationObjectHandler = nullptr;
        s->NavigateHandler = nullptr;
    }
    registered() = nullptr;
}
