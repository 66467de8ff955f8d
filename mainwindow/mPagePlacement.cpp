#include "mainwindow/mPagePlacement.h"

#include <algorithm>

NewPagePlacement PlaceNewPage(bool firstPage, int currentState, bool behind, bool ownSize)
{
    if (firstPage)
        return {PageShow::Maximized, false};
    // A page asked for behind a minimised current page opens in front.
    if (currentState == 1)
        behind = false;
    if (ownSize && currentState != 2)
        return {PageShow::OwnSize, behind};
    return {currentState == 0 ? PageShow::Normal : PageShow::Maximized, behind};
}

QSize ClampedPageWindowSize(QSize asked, QSize room)
{
    const auto clamp = [](int v, int low, int high) { return std::max(std::min(v, high), std::min(low, high)); };
    return {clamp(asked.width(), kMinPageWindow.width(), std::max(room.width(), 1)),
            clamp(asked.height(), kMinPageWindow.height(), std::max(room.height(), 1))};
}

bool PageWindowHasCaption(Qt::WindowStates state)
{
    // A page minimised from the maximised state keeps that state as well.
    return (state & Qt::WindowMinimized) || !(state & Qt::WindowMaximized);
}

Qt::WindowFlags PageWindowFlags(Qt::WindowStates state)
{
    if (!PageWindowHasCaption(state))
        return Qt::FramelessWindowHint;
    return Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
}
