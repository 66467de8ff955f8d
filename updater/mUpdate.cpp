#include "updater/mUpdate.h"

#include "platform/codepage.h"
#include "platform/instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include <cmath>
#include <filesystem>

namespace updater {

QString gUpdaterAppPath;

namespace {

QString BaseFromEnv(const char* name, const QString& fallback)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        value = fallback;
    while (value.endsWith(u'/'))
        value.chop(1);
    return value;
}

// Blanks, tabs and line breaks have no place in an address or a path.
QString WithoutSpace(QString text)
{
    text.remove(u' ');
    text.remove(u'\r');
    text.remove(u'\n');
    text.remove(u'\t');
    return text;
}

bool HasControl(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// A name of one folder or file level inside the program folder.
bool IsSafeName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
        && !name.contains(u'\\') && !name.contains(u':') && !HasControl(name)
        && name.compare(kStagingFolder, Qt::CaseInsensitive) != 0;
}

} // namespace

QString UpdateServerBase()
{
    return BaseFromEnv("CORVANE_UPDATE_SERVER", QStringLiteral("http://update.corvane.cn"));
}

QString ProductSiteBase()
{
    return BaseFromEnv("CORVANE_PRODUCT_SITE", QStringLiteral("http://www.corvane.cn"));
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

QString FetchedText(const net::FetchResult& result)
{
    if (!result.ok())
        return {};
    return TrimBlanks(codepage::fromAnsi(result.body.left(kFetchLimit)));
}

bool IsUsableVersion(const QString& serverVersion)
{
    return !serverVersion.isEmpty() && serverVersion.size() < 7
        && !serverVersion.startsWith(QStringLiteral("<!DO"));
}

QString TnValue(const QString& tagText)
{
    return !tagText.isEmpty() && tagText.size() < 30 ? tagText : kDefaultTn;
}

bool IsMenuStart(const QString& commandLine)
{
    return TrimBlanks(commandLine) == u"menu";
}

StartAction DecideStart(bool menuStart, bool updaterExists, int gUpdate,
                        const QString& installed, const QString& serverVersion)
{
    const bool usable = IsUsableVersion(serverVersion);
    if (!menuStart)
        return updaterExists && usable && installed != serverVersion && gUpdate == 1
            ? StartAction::Prompt
            : StartAction::Nothing;
    if (!usable)
        return StartAction::CannotConnect;
    return installed != serverVersion ? StartAction::AskMenu : StartAction::UpToDate;
}

bool ShouldDownload(const QString& installed, const QString& serverVersion)
{
    return IsUsableVersion(serverVersion) && installed != serverVersion;
}

QString FileNameFromUrl(const QString& url)
{
    const qsizetype cut = std::max(url.lastIndexOf(u'/'), url.lastIndexOf(u'\\'));
    return url.mid(cut + 1);
}

QString DisplayName(const QString& localPath)
{
    const QStringList pieces = TrimBlanks(localPath).split(u'/');
    return pieces.size() > 1 ? pieces.at(1) : pieces.at(0);
}

FileList ParseFileList(const QString& text)
{
    FileList list;
    if (text.startsWith(QStringLiteral("<!DO"))) {
        list.error = QStringLiteral("the file list is an HTML page");
        return list;
    }
    QStringList parts = text.split(u'#');
    // The text after the last "#" closes the list; only line breaks and
    // blanks may stand there.
    if (WithoutSpace(parts.last()).isEmpty())
        parts.removeLast();
    if (parts.isEmpty()) {
        list.error = QStringLiteral("the file list names no file");
        return list;
    }
    if (parts.size() % 2 != 0) {
        list.error = QStringLiteral("the file list ends with an address without a place");
        return list;
    }
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FileItem item;
        item.url = WithoutSpace(parts.at(i));
        // Local paths are written with one leading character ("/theme/x.png").
        item.localPath = WithoutSpace(parts.at(i + 1)).mid(1);
        const QUrl url(item.url, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
            list.error = QStringLiteral("not an http address: ") + item.url;
            return list;
        }
        item.fileName = FileNameFromUrl(item.url);
        if (!IsSafeName(item.fileName)) {
            list.error = QStringLiteral("no usable file name in ") + item.url;
            return list;
        }
        const QString& path = item.localPath;
        if (path.startsWith(u'/') || path.startsWith(u'\\') || path.contains(u'\\')
            || path.split(u'/').contains(QStringLiteral("..")) || HasControl(path)) {
            list.error = QStringLiteral("a place outside the program folder: ") + path;
            return list;
        }
        const qsizetype slash = path.indexOf(u'/');
        if (slash >= 0) {
            item.folder = path.left(slash);
            if (!IsSafeName(item.folder)) {
                list.error = QStringLiteral("an unusable folder: ") + path;
                return list;
            }
        }
        list.items.append(item);
    }
    return list;
}

QString FormatByteSize(qint64 bytes)
{
    const QLocale english(QLocale::English);
    if (bytes < 1024)
        return QString::number(bytes) + u'b';
    if (bytes < 1048576)
        return QString::number(bytes / 1024) + u'k';
    if (bytes < 536870912)
        return QString::number(double(bytes / 1024) / 1024.0, 'f', 1).remove(QStringLiteral(".0"))
            + u'M';
    return english.toString(double(bytes / 1048576) / 1024.0, 'f', 1).remove(QStringLiteral(".0"))
        + u'G';
}

QString DownloadErrorText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("不可下载文件");
    case 2: return QStringLiteral("重定向");
    case 3: return QStringLiteral("没有字节返回");
    case 4: return QStringLiteral("文件保存错误");
    case 99: return QStringLiteral("不明错误");
    default: return {};
    }
}

QString StatusStart(const QString& installed, const QString& serverVersion, int files)
{
    return QStringLiteral("升级版本") + installed + QStringLiteral("到") + serverVersion
        + QStringLiteral(",更新文件") + QString::number(files) + QStringLiteral("个,请稍侯...");
}

QString StatusProgress(const QString& displayName, double fraction, qint64 expected)
{
    return QStringLiteral("正在下载文件 ") + displayName + QStringLiteral("， ")
        + QString::number(std::lround(fraction * 100.0)) + QStringLiteral("% of ")
        + FormatByteSize(expected);
}

bool InstallStaged(const QString& appPath, const QList<FileItem>& items, QString* error)
{
    const QString staging = appPath + kStagingFolder + u'/';
    auto relative = [](const FileItem& item) {
        return item.folder.isEmpty() ? item.fileName : item.folder + u'/' + item.fileName;
    };
    for (const FileItem& item : items) {
        if (!QFileInfo(staging + relative(item)).isFile()) {
            if (error)
                *error = QStringLiteral("missing download: ") + relative(item);
            return false;
        }
    }
    for (const FileItem& item : items) {
        const QString target = appPath + relative(item);
        if (!item.folder.isEmpty() && !QDir().mkpath(appPath + item.folder)) {
            if (error)
                *error = QStringLiteral("cannot create folder ") + appPath + item.folder;
            return false;
        }
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(staging + relative(item)).toStdString(),
                                QFile::encodeName(target).toStdString(), ec);
        if (ec) {
            if (error)
                *error = QString::fromStdString(ec.message()) + QStringLiteral(" [") + target + u']';
            return false;
        }
    }
    return true;
}

Hooks& hooks()
{
    static Hooks h{
        [](QWidget* parent, const QString& title, const QString& text) {
            return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes;
        },
        [](QWidget* parent, const QString& title, const QString& text) {
            QMessageBox::information(parent, title, text, QMessageBox::Ok);
        },
        [](const QString& program) {
            return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
        },
        [] { instance::client::RequestClose(3000); },
        [] { return instance::client::IsRunning(300); },
    };
    return h;
}

} // namespace updater
