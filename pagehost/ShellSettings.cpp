#include "pagehost/ShellSettings.h"

#include <QDebug>
#include <QGuiApplication>
#include <memory>

namespace {
std::unique_ptr<ShellSettings>& holder()
{
    static std::unique_ptr<ShellSettings> s = std::make_unique<ShellSettings>();
    return s;
}
} // namespace

ShellSettings& shellSettings() { return *holder(); }
void resetShellSettings() { holder() = std::make_unique<ShellSettings>(); }

void PageHostLog::AddLog(const QString& nLog, bool AddTime) noexcept
{
    QString line = nLog;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    qWarning().noquote() << line;
}

namespace shellshim {

bool MatchStarPattern(const QString& pattern, const QString& text)
{
    const QStringList pieces = pattern.split(QLatin1Char('*'));
    if (!pattern.contains(QLatin1Char('*')))
        return text.startsWith(pattern, Qt::CaseInsensitive);
    int pos = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty())
            continue;
        if (i == 0) {
            if (!text.startsWith(piece, Qt::CaseInsensitive))
                return false;
            pos = int(piece.size());
        } else if (i == pieces.size() - 1) {
            // The last piece sits at the end, after everything matched so far.
            if (text.size() - piece.size() < pos || !text.endsWith(piece, Qt::CaseInsensitive))
                return false;
            pos = int(text.size());
        } else {
            const int at = int(text.indexOf(piece, pos, Qt::CaseInsensitive));
            if (at < 0)
                return false;
            pos = at + int(piece.size());
        }
    }
    return true;
}

bool IsKeyDown(int vk)
{
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (vk) {
    case 1: return buttons & Qt::LeftButton;
    case 2: return buttons & Qt::RightButton;
    case 4: return buttons & Qt::MiddleButton;
    case 16: return mods & Qt::ShiftModifier;
    case 17: return mods & Qt::ControlModifier;
    case 18: return mods & Qt::AltModifier;
    default: return false;
    }
}

} // namespace shellshim
