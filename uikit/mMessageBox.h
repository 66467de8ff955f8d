// A message box that waits for the user without an event loop of its own:
// shown over its window and returning at once. For messages that arise
// while the page engine delivers an answer or an event (a nested loop there
// would hold up every page until the box closed), and for any other message
// whose caller has nothing to do after it.
#pragma once
#include <QMessageBox>
#include <QString>

class QWidget;

// Shows the box over parent's window (modal to that window) and returns it;
// it deletes itself when closed. Closing it (the user, or a close request
// that closes the open dialogs) leaves no caller waiting.
QMessageBox* OpenMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// Makes the box at least as wide as the window manager needs to show its
// caption whole beside the title bar's buttons (a short message makes a
// box narrower than its title).
void KeepCaptionWhole(QMessageBox& box);
