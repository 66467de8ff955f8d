/*
 * Works out file names, menu states and rule matches for drag actions from its arguments, without
 * keeping any state. The two functions that pick a free name look at the disk but create nothing,
 * so the caller has to write the file before asking for another name.
 */
#include "input/mDragActions.h"

#include "app/mStringUtil.h"

#include <QDir>
#include <QFileInfo>

namespace dragactions {

// Takes a bare name, not a path: slashes and the colon after a drive letter become blanks too. The
// length stays the same.
QString CleanFileName(const QString& name)
{
    QString out = name;
    for (const QChar c : {u'\\', u'/', u'?', u'*', u'|', u':', u'"', u'<', u'>'})
        out.replace(c, QLatin1Char(' '));
    return out;
}

namespace {
QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

QString NextAutoSaveTextName(const QString& folder, const QDateTime& now)
{
    const QString base = withSlash(folder) + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString name = base + QStringLiteral(".txt");
    // Needed when several texts are saved within one second: the second gets [1], the third [2].
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('[') + QString::number(n) + QStringLiteral("].txt");
    return name;
}

QString NextImageCopyName(const QString& folder, const QString& fileName)
{
    QString name = fileName;
    QString target = withSlash(folder) + name;
    while (QFileInfo::exists(target)) {
        // The prefix piles up instead of counting: with a.png and 1_a.png present, the result is
        // 1_1_a.png.
        name.prepend(QStringLiteral("1_"));
        target = withSlash(folder) + name;
    }
    return target;
}

QString SaveTextAsName(const QString& text)
{
    const qsizetype p = text.indexOf(QStringLiteral("\r\n"));
    // With "Hello\r\nWorld" p is 5 and the name is "Hello.txt". Without a line break p is -1 and
    // the first 20 characters are taken.
    const QString head = (p >= 1 && p <= 20) ? text.left(p) : text.left(20);
    return CleanFileName(head + QStringLiteral(".txt"));
}

std::array<bool, 13> ActionMenuEnabling(int dragType, bool full)
{
    std::array<bool, 13> on;
    on.fill(true);
    auto set = [&on](std::initializer_list<int> positions, bool value) {
        for (int p : positions)
            on[size_t(p)] = value;
    };
    if (dragType == kDragText) {
        set({5, 6, 9, 10}, true);
    } else if (dragType == kDragImage) {
        set({5, 6}, true);
        set({9, 10}, false);
    } else {
        set({5, 6, 9, 10}, false);
    }
    on[0] = full;
    on[12] = full;
    return on;
}

int OutsideProgramRuleFor(const QString& address, bool rulesEnabled, const QList<PageRuleEntry>& rules,
                          int ruleCount)
{
    if (!rulesEnabled)
        return -1;
    const QStringList forms = AddressMatchForms(address.toLower());
    // Slot 0 is never looked at. Both limits are needed because ruleCount may exceed the list:
    // with a count of 5 and a list of 3, only rules 1 and 2 are tried. The first match wins, so
    // the order of the rules is their priority.
    for (int i = 1; i <= ruleCount && i < rules.size(); ++i) {
        const PageRuleEntry& r = rules[i];
        if (r.Enabled != 1 || r.Kind != 1)
            continue;
        for (int k = 0; k < r.PatternCount && k < r.Patterns.size(); ++k) {
            if (MatchAddressPattern(r.Patterns[k], forms))
                return i;
        }
    }
    return -1;
}

} // namespace dragactions
