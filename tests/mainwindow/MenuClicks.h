// Clicks an item of a pop-up menu that is about to be shown: call it, then
// show the menu (its call returns once the click has closed it).
#pragma once
#include "platform/menu.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

inline void clickItemOfNextMenu(HMENU menu, int position)
{
    QTimer::singleShot(0, [menu, position] {
        QMenu* popup = MenuWidget(menu);
        if (!QTest::qWaitFor([&] { return popup->isVisible() && QApplication::activePopupWidget() == popup; },
                             10000)) {
            ADD_FAILURE() << "the menu did not show";
            popup->close();
            return;
        }
        QTest::qWait(50);
        const QRect r = popup->actionGeometry(popup->actions().at(position));
        QTest::mouseMove(popup, r.center());
        QTest::qWait(50);
        QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, r.center());
    });
}
