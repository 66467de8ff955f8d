/*
 * Builds a ten-item menu that sets a window's opacity and keeps the choice only in the items'
 * check marks. An item's number is its position plus one, so the menu must hold just these items,
 * in this order.
 */
#include "favorites/mOpacityMenu.h"

#include "app/mSystemUtil.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cmath>

int OpacityAlpha(int item)
{
    if (item < 1 || item > 10)
        return 255;
    // 25.5 steps: the halves (127.5, 76.5 ...) go to the even neighbour.
    return int(std::nearbyint((11 - item) * 25.5));
}

void ChooseOpacityItem(QMenu* menu, QWidget* window, int item)
{
    if (!menu || item < 1 || item > 10)
        return;
    const QList<QAction*> actions = menu->actions();
    // Qt toggles a checkable action before it emits triggered, so choosing the checked item again
    // would clear it; setting each mark anew keeps it checked.
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i + 1 == item);
    if (window)
        window->setWindowOpacity(OpacityAlpha(item) / 255.0);
}

int CheckedOpacityItem(const QMenu* menu)
{
    if (!menu)
        return 0;
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->isChecked())
            return i + 1;
    return 0;
}

QMenu* CreateOpacityMenu(QWidget* window, QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("透明度"), parent);
    menu->setObjectName(QStringLiteral("mnuALPHA"));
    // The window may be destroyed before the menu; the pointer then turns null and a choice only
    // moves the check mark.
    QPointer<QWidget> target(window);
    for (int i = 1; i <= 10; ++i) {
        QAction* a = menu->addAction(QString::number(110 - 10 * i) + QLatin1Char('%'));
        a->setCheckable(true);
        a->setChecked(i == 1);
        QObject::connect(a, &QAction::triggered, menu, [menu, target, i] { ChooseOpacityItem(menu, target, i); });
    }
    menu->setEnabled(IsWin2000OrLater());
    return menu;
}
