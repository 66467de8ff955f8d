// The browser as the application object of other programs: while a normally
// started browser runs, a client on the local endpoint asks for the
// application object and gets a page to drive (the active page when it is
// blank, else a new page at the end of the tab strip); it may then navigate
// that page.
#pragma once

namespace instance {
class InstanceServer;
}

// Answers application-object requests on the server from now on.
void RegisterIEClassFactory(instance::InstanceServer& server);
// Stops answering them (the main window's shut-down); harmless when nothing
// was registered.
void RevokeIEClassFactory();
// The slot of the page that serves the client, 0 when none can be given
// (60 pages open: the user was told).
int GetAutomationBrowser();
