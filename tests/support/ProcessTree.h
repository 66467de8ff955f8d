// A process and every process it started, read from /proc: the engine's
// helper processes of a browser started by a test or a benchmark.
#pragma once
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

// The root first, then its children and theirs.
inline QList<qint64> processTree(qint64 root)
{
    // Parent of every process, from /proc/<pid>/stat (field 4; the name
    // before it may hold blanks and parentheses).
    QHash<qint64, qint64> parent;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QByteArray rest = text.mid(text.lastIndexOf(')') + 2);
        parent.insert(pid, rest.split(' ').value(1).toLongLong());
    }
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        for (auto it = parent.cbegin(); it != parent.cend(); ++it)
            if (it.value() == tree.at(i))
                tree.append(it.key());
    return tree;
}
