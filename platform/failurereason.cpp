#include "platform/failurereason.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace failure {

namespace {

struct ErrnoWords {
    int number;
    const char16_t* words;
};

// The reasons a user meets when saving or opening a file.
constexpr ErrnoWords kErrnoWords[] = {
    {EPERM, u"权限不足"},
    {EACCES, u"权限不足"},
    {EROFS, u"磁盘是只读的"},
    {ENOSPC, u"磁盘已满"},
    {EDQUOT, u"磁盘配额已用完"},
    {EFBIG, u"文件太大"},
    {ENOENT, u"文件或文件夹不存在"},
    {ETXTBSY, u"文件被占用"},
    {EBUSY, u"文件被占用"},
    {EISDIR, u"这是一个文件夹"},
    {ENOTDIR, u"路径中的一项不是文件夹"},
    {ENAMETOOLONG, u"文件名太长"},
    {EEXIST, u"已有同名的文件"},
    {ENOTEMPTY, u"文件夹不是空的"},
    {EMFILE, u"打开的文件太多"},
    {ENFILE, u"打开的文件太多"},
    {EIO, u"读写磁盘出错"},
    {ELOOP, u"符号链接太多层"},
    {EXDEV, u"不能跨磁盘移动"},
};

// The toolkit's own English texts for reasons of the same kinds (shown
// where its Chinese translations are not installed).
const QList<std::pair<QString, QString>>& toolkitTexts()
{
    static const QList<std::pair<QString, QString>> texts = {
        {QStringLiteral("Partial write. Partition full?"), QStringLiteral("磁盘已满")},
        // What the record store says of a write the disk had no room for.
        {QStringLiteral("Disk full"), QStringLiteral("磁盘已满")},
        {QStringLiteral("Filename refers to a directory"), QStringLiteral("这是一个文件夹")},
        {QStringLiteral("Destination file exists"), QStringLiteral("已有同名的文件")},
        // What the program's own stores say of a file or folder another
        // program holds.
        {QStringLiteral("another program holds its lock file; not written"), QStringLiteral("另一个程序占用着它的锁文件，没有写入")},
        {QStringLiteral("is not a plain file of this user's that only this user can open; not used, nothing written"),
         QStringLiteral("不是只有本用户能打开的本用户的普通文件，没有使用它，也没有写入")},
        {QStringLiteral("no lock file can be made in its folder"), QStringLiteral("它所在的文件夹里不能建立锁文件")},
        {QStringLiteral("belongs to another user; not used, nothing written"),
         QStringLiteral("属于另一个用户，没有使用它，也没有写入")},
        {QStringLiteral("is a symbolic link; not used, nothing written"), QStringLiteral("是一个符号链接，没有使用它，也没有写入")},
        {QStringLiteral("is not a plain file; not used, nothing written"), QStringLiteral("不是普通文件，没有使用它，也没有写入")},
        {QStringLiteral("may be opened by other users and cannot be made private; not used, nothing written"),
         QStringLiteral("其他用户也能打开它，又不能改为只有本用户能打开，没有使用它，也没有写入")},
        {QStringLiteral("The file is in use"), QStringLiteral("文件被另一个程序占用")},
    };
    return texts;
}

// Every known English description with its Chinese words, the longest
// first, so that "Too many open files in system" is not taken for "Too many
// open files" followed by more text.
const QList<std::pair<QString, QString>>& replacements()
{
    static const QList<std::pair<QString, QString>> all = [] {
        QList<std::pair<QString, QString>> list = toolkitTexts();
        for (const ErrnoWords& e : kErrnoWords) {
            // The system's words in the locale the program runs in, and the
            // English ones the toolkit writes itself for a few numbers.
            const QString words = QString::fromUtf16(e.words);
            list.append({QString::fromLocal8Bit(std::strerror(e.number)).trimmed(), words});
        }
        list.append({QStringLiteral("Permission denied"), QString::fromUtf16(u"权限不足")});
        list.append({QStringLiteral("Operation not permitted"), QString::fromUtf16(u"权限不足")});
        list.append({QStringLiteral("Read-only file system"), QString::fromUtf16(u"磁盘是只读的")});
        list.append({QStringLiteral("No space left on device"), QString::fromUtf16(u"磁盘已满")});
        list.append({QStringLiteral("No such file or directory"), QString::fromUtf16(u"文件或文件夹不存在")});
        list.append({QStringLiteral("Too many open files"), QString::fromUtf16(u"打开的文件太多")});
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return list;
    }();
    return all;
}

} // namespace

QString ErrnoReason(int errorNumber)
{
    for (const ErrnoWords& e : kErrnoWords)
        if (e.number == errorNumber)
            return QString::fromUtf16(e.words);
    return QString();
}

QString FileErrorReason(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::NoError: return QString();
    case QFileDevice::ReadError: return QStringLiteral("读取文件出错");
    case QFileDevice::WriteError: return QStringLiteral("写入文件出错");
    case QFileDevice::FatalError: return QStringLiteral("文件操作出现严重错误");
    case QFileDevice::ResourceError: return QStringLiteral("磁盘已满或资源不足");
    case QFileDevice::OpenError: return QStringLiteral("无法打开文件");
    case QFileDevice::AbortError: return QStringLiteral("操作已取消");
    case QFileDevice::TimeOutError: return QStringLiteral("操作超时");
    case QFileDevice::RemoveError: return QStringLiteral("无法删除文件");
    case QFileDevice::RenameError: return QStringLiteral("无法重命名文件");
    case QFileDevice::PositionError: return QStringLiteral("无法定位到文件中的位置");
    case QFileDevice::ResizeError: return QStringLiteral("无法改变文件大小");
    case QFileDevice::PermissionsError: return QStringLiteral("权限不足");
    case QFileDevice::CopyError: return QStringLiteral("无法复制文件");
    case QFileDevice::UnspecifiedError: break;
    }
    return QStringLiteral("文件操作失败");
}

QString UserReason(const QString& text)
{
    QString out = text;
    for (const auto& [english, chinese] : replacements())
        if (!english.isEmpty() && out.contains(english, Qt::CaseInsensitive))
            out.replace(english, chinese, Qt::CaseInsensitive);
    // The toolkit's "Existing file <name> is not writable" (the callers name
    // the file themselves).
    static const QString existing = QStringLiteral("Existing file ");
    static const QString notWritable = QStringLiteral(" is not writable");
    const qsizetype from = out.indexOf(existing);
    const qsizetype to = from < 0 ? -1 : out.indexOf(notWritable, from);
    if (to > from)
        out = out.left(from) + QStringLiteral("文件是只读的") + out.mid(to + notWritable.size());
    return out;
}

QString UserReason(const QFileDevice& file)
{
    const QString text = file.errorString();
    const QString mapped = UserReason(text);
    if (mapped != text || file.error() == QFileDevice::NoError)
        return mapped;
    const QString kind = FileErrorReason(file.error());
    return text.isEmpty() ? kind : kind + QStringLiteral("：") + text;
}

} // namespace failure
