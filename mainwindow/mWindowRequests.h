// What the main window does on a request from outside it: the update
// program's close, a second start's call to come forward, the tray.
#pragma once

class MDIFrmMain;
class QWidget;

// Closes the main window without the close question (the update program's
// request). An open dialog is closed first and the window right after it.
void CloseMainWindowWithoutQuestion(MDIFrmMain& main, int attempt = 0);

// Brings the running main window forward: restored when minimised (to the
// state it had before, maximised included), raised and activated.
void BringMainWindowForward(QWidget& window);
