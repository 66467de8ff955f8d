/*
 * Reads and writes registry values on top of the Reg* calls, and uses them to enter or withdraw
 * the program as the default browser. Reading opens a key, asks a value's type and size, fetches
 * its bytes and turns them into text through the ANSI code page or into a 32-bit number.
 * Registration and removal build their keys and texts from the same helper functions, because
 * removal recognises an entry by comparing it with what registration would write. The registry
 * part runs first in both; the outcome that is reported comes from xdgdefault alone.
 */
#include "app/mReg.h"
#include "platform/failurereason.h"

#include "app/AppGlobals.h"
#include "platform/AppError.h"
#include "platform/codepage.h"
#include "platform/numbertext.h"
#include "platform/xdgdefault.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Rights the readers open keys with: query, set, create sub-key, enumerate,
// notify, create link.
constexpr quint32 kReaderRights = 0x3F;

// Serves as verb name, class name, Progid and dialog title, and is the text removal compares
// against. Entries made under another name are not recognised afterwards. It also has to survive
// the trip through the ANSI code page, since the comparison is made on the text read back.
const QString kClassName = QStringLiteral("澜钧浏览器Corvane");

// ANSI text of a value up to its first NUL.
QString ansiText(const QByteArray& bytes)
{
    // A value may be stored without a terminator, in which case the whole buffer is the text. With
    // one, the bytes "abc", NUL, "xyz" give "abc".
    const qsizetype nul = bytes.indexOf('\0');
    return codepage::fromAnsi(nul < 0 ? bytes : bytes.left(nul));
}

// Takes up to four bytes, lowest first, whatever the machine's own byte order is. Missing bytes
// count as zero: the two bytes 01 02 give 0x0201, which is 513, and an empty value gives 0.
qint32 numberFrom(const QByteArray& bytes)
{
    quint8 le[4] = {0, 0, 0, 0};
    std::memcpy(le, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 4)));
    return qFromLittleEndian<qint32>(le);
}

// Reads at most `capacity` bytes of a value.
qint32 readBytes(HKEY key, const QString& valueName, quint32 capacity, QByteArray* out)
{
    QByteArray buffer(qsizetype(capacity), '\0');
    // Carries the room available into the query and the number of bytes delivered out of it, which
    // is why the buffer is cut to this size below.
    quint32 size = capacity;
    const qint32 rc =
        RegQueryValueEx(key, valueName, nullptr, reinterpret_cast<quint8*>(buffer.data()), &size);
    // The output is assigned on success alone, so a caller has to check the return code before it
    // uses the bytes.
    if (rc == ERROR_SUCCESS)
        *out = buffer.left(qsizetype(size));
    return rc;
}

// A variant as a 32-bit signed number, converted as the language's CLng
// does: numbers round half to even, texts are read as numbers, true is -1.
qint32 toLong(const QVariant& value)
{
    double n = 0;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Blanks around the number are accepted, but a text that is empty after trimming fails the
        // conversion and raises the type mismatch.
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Hexadecimal goes through an unsigned 32-bit number and is then taken as signed: "&HFF"
        // gives 255 and "&HFFFFFFFF" gives -1. More digits than 32 bits can hold make toUInt fail,
        // so that ends as a type mismatch, not as an overflow.
        if (text.startsWith(QStringLiteral("&H"), Qt::CaseInsensitive))
            n = double(qint32(text.mid(2).toUInt(&ok, 16)));
        else
            n = text.toDouble(&ok);
        if (!ok)
            throw AppError(AppError::TypeMismatch, QStringLiteral("Type mismatch"));
        break;
    }
    default: {
        bool ok = false;
        n = value.toDouble(&ok);
        if (!ok)
            throw AppError(AppError::TypeMismatch, QStringLiteral("Type mismatch"));
    }
    }
    // Under the default rounding mode a half goes to the even neighbour, so 2.5 becomes 2 and 3.5
    // becomes 4. Rounding comes before the range test, so the test sees the number that will be
    // returned.
    n = std::nearbyint(n);
    // Written as a negated "inside the range" so that NaN, for which both comparisons are false,
    // is refused too. Casting it to an integer would be undefined.
    if (!(n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()))
        throw AppError(AppError::Overflow, QStringLiteral("Overflow"));
    return qint32(n);
}

// The major version in a version text ("11.0.9600"), when the text holds a point.
bool majorVersion(const QVariant& version, qint16* major)
{
    const QString text = version.toString();
    if (text.isEmpty() || !text.contains(u'.'))
        return false;
    // The text up to and including the first point is what gets parsed: "11.0.9600" passes on
    // "11.". On a false return *major keeps its former value, which GetIEMajorVersion relies on.
    const double n = std::nearbyint(numbertext::LeadingDecimal(text.left(text.indexOf(u'.') + 1)));
    if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
        return false;
    *major = qint16(n);
    return true;
}

// The executable's file name without extension, as run.
QString exeName()
{
    const QString& name = appGlobals().gAppExeName;
    // Without a name in the globals, the running file supplies it. completeBaseName drops the last
    // suffix alone, so "a.b.exe" gives "a.b".
    return name.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                          : name;
}

} // namespace

// Opens the key, asks for type and size without a buffer, then reads by type. The value is
// assigned only after a successful read, so on an error the caller's variant stays as it was. The
// same holds for a type not handled here, although the return code is then ERROR_SUCCESS; callers
// that need to know must look at the variant.
qint32 ReadRegValue(HKEY root, const QString& subKey, const QString& valueName, QVariant& value)
{
    HKEY key = 0;
    qint32 rc = RegOpenKeyEx(root, subKey, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    quint32 type = REG_NONE;
    quint32 size = 0;
    rc = RegQueryValueEx(key, valueName, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        QByteArray bytes;
        switch (type) {
        case REG_SZ:
            // Plain text is read with a fixed room of 255 bytes, while expandable text below gets
            // the size the first query reported.
            rc = readBytes(key, valueName, 255, &bytes);
            if (rc == ERROR_SUCCESS)
                value = ansiText(bytes);
            break;
        case REG_EXPAND_SZ:
            // The text is returned as stored; names such as %SystemRoot% in it are not expanded
            // here.
            rc = readBytes(key, valueName, size, &bytes);
            if (rc == ERROR_SUCCESS)
                value = ansiText(bytes);
            break;
        case REG_DWORD:
        case REG_BINARY:
            // Binary data shares the number path: at most its first four bytes are used, and
            // numberFrom fills up a shorter value with zeros.
            rc = readBytes(key, valueName, 4, &bytes);
            if (rc == ERROR_SUCCESS)
                value = numberFrom(bytes);
            break;
        default:
            break;
        }
    }
    RegCloseKey(key);
    return rc;
}

// Converts first and opens the key afterwards. toLong can throw for a bad type or number, and at
// that point no key has been created that would be left open. dataLength is set for text and
// number alone and keeps its old content when the type is another one or the key cannot be
// created.
qint32 WriteRegValue(HKEY root, const QString& subKey, const QString& valueName,
                     const QVariant& type, const QVariant& value, qint32& dataLength)
{
    const qint32 kind = toLong(type);
    QByteArray bytes;
    if (kind == qint32(REG_SZ)) {
        bytes = codepage::toAnsi(value.toString());
        // The terminator belongs to the stored data and is counted in dataLength: "abc" in a
        // single-byte code page reports 4.
        bytes.append('\0');
    } else if (kind == qint32(REG_DWORD)) {
        // Stored lowest byte first, the order numberFrom expects when the value is read back.
        const qint32 n = qToLittleEndian(toLong(value));
        bytes = QByteArray(reinterpret_cast<const char*>(&n), 4);
    }
    HKEY key = 0;
    qint32 rc = RegCreateKeyEx(root, subKey, REG_OPTION_NON_VOLATILE, KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (kind == qint32(REG_SZ) || kind == qint32(REG_DWORD)) {
        dataLength = qint32(bytes.size());
        rc = RegSetValueEx(key, valueName, quint32(kind),
                           reinterpret_cast<const quint8*>(bytes.constData()),
                           quint32(bytes.size()));
    } else {
        rc = ERROR_INVALID_PARAMETER;
    }
    RegCloseKey(key);
    return rc;
}

// Sets the unnamed value of a key, creating the key when it is missing. It returns nothing, so a
// caller that must know whether the text arrived has to read it back.
void WriteRegDefaultValue(HKEY root, const QString& subKey, const QString& text, qint32 type)
{
    HKEY key = 0;
    if (RegCreateKey(root, subKey, &key) != ERROR_SUCCESS)
        return;
    RegSetValue(key, QString(), quint32(type), codepage::toAnsi(text));
    RegCloseKey(key);
}

// Reads the key's access list, merges one entry for the trustee and writes the list back; nothing
// is changed before that last call. SET_ACCESS replaces what the trustee had before instead of
// adding to it, so the mask must name the full set of rights wanted. Sub-keys inherit the entry.
bool GrantRegistryKeyAccess(const QString& keyName, const QString& trustee, quint32 accessMask)
{
    PACL oldAcl = nullptr;
    if (GetNamedSecurityInfo(keyName, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, &oldAcl) !=
        ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESS entry;
    entry.grfAccessPermissions = accessMask;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.trusteeName = trustee;
    PACL newAcl = nullptr;
    if (SetEntriesInAcl(1, &entry, oldAcl, &newAcl) != ERROR_SUCCESS)
        return false;
    return SetNamedSecurityInfo(keyName, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, newAcl) ==
           ERROR_SUCCESS;
}

QString GetCurrentUserName()
{
    QString name;
    quint32 size = 255;
    return GetUserName(&name, &size) ? name : QString();
}

// Gives 0 when Version is missing or holds no point. With Version "9.11.9600" the first pass
// yields 9, and svcVersion "11.0.9600" then turns it into 11. A real version 9 without svcVersion
// stays 9, because a failed parse leaves the result alone.
qint16 GetIEMajorVersion()
{
    const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer");
    qint16 result = 0;
    QVariant version;
    ReadRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Version"), version);
    majorVersion(version, &result);
    if (result == 9) {
        // Versions 10 and 11 keep "9." in Version and their own in svcVersion.
        QVariant service;
        ReadRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("svcVersion"), service);
        majorVersion(service, &result);
    }
    return result;
}

// Asks the desktop for its http handler and compares that with the program's own desktop id. The
// registry entries written below have no say in the answer.
bool IsDefaultBrowser()
{
    return xdgdefault::DefaultApplication(QStringLiteral("x-scheme-handler/http")) ==
           xdgdefault::desktopId();
}

namespace {

// What the registration writes and the removal takes back.
QStringList shellClasses()
{
    return {QStringLiteral("ftp"),   QStringLiteral("htmlfile"), QStringLiteral("mhtmlfile"),
            QStringLiteral("HTTP"),  QStringLiteral("HTTPS"),    QStringLiteral("gopher"),
            QStringLiteral("InternetShortcut")};
}
// Registration writes and removal checks exactly these keys, so a key added here is covered on
// both sides. The opennew verb exists for the two file classes alone.
QStringList openCommandKeys()
{
    return {QStringLiteral("ftp\\shell\\open\\command"), QStringLiteral("htmlfile\\shell\\open\\command"),
            QStringLiteral("htmlfile\\shell\\opennew\\command"),
            QStringLiteral("mhtmlfile\\shell\\open\\command"),
            QStringLiteral("mhtmlfile\\shell\\opennew\\command"),
            QStringLiteral("HTTP\\shell\\open\\command"), QStringLiteral("gopher\\shell\\open\\command"),
            QStringLiteral("HTTPS\\shell\\open\\command"),
            QStringLiteral("InternetShortcut\\shell\\open\\command")};
}
// The user's choices of file types and address schemes.
QStringList userChoiceKeys()
{
    // Paths are relative to HKEY_CURRENT_USER, five for file extensions and three for address
    // schemes. The extension is joined in directly and so has to bring its own point.
    QStringList keys;
    for (const QString& ext : {QStringLiteral(".htm"), QStringLiteral(".html"), QStringLiteral(".mht"),
                               QStringLiteral(".mhtml"), QStringLiteral(".url")})
        keys << QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\") + ext +
                    QStringLiteral("\\UserChoice");
    for (const QString& scheme : {QStringLiteral("ftp"), QStringLiteral("http"), QStringLiteral("https")})
        keys << QStringLiteral("Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\") +
                    scheme + QStringLiteral("\\UserChoice");
    return keys;
}
// Quotes keep a path with blanks together, and "%1" stays in the text for the shell to fill with
// the address or file. Do not pass the result through QString::arg, which would replace that
// marker. Removal compares the whole string, quotes included.
QString openCommandFor(const QString& exePath) { return u'"' + exePath + QStringLiteral("\" \"%1\""); }
QString clientKeyFor(const QString& e)
{
    return QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet\\") + e + QStringLiteral(".EXE");
}
// This path is stored as data, not opened as a key, and removal compares it case-sensitively. Its
// spelling "Software" must therefore stay as it is, even though clientKeyFor writes the same place
// with "SOFTWARE".
QString capabilitiesPathFor(const QString& e)
{
    return QStringLiteral("Software\\Clients\\StartMenuInternet\\") + e + QStringLiteral(".EXE\\Capabilities");
}
// Built from kClassName during start-up and so must stay below it: within one source file such
// constants are initialised in the order of their definitions.
const QString kClassKey = QStringLiteral("SOFTWARE\\Classes\\") + kClassName;

// Deletes a value only while it still holds what the registration wrote:
// what another program or the user set since stays.
void deleteValueIfWritten(HKEY root, const QString& subKey, const QString& name, const QString& written)
{
    // A missing value makes the read fail, and a value of a type ReadRegValue does not convert
    // leaves this variant empty; either way the text differs from the written one and nothing is
    // deleted.
    QVariant value;
    if (ReadRegValue(root, subKey, name, value) != ERROR_SUCCESS || value.toString() != written)
        return;
    // ReadRegValue has closed its own read-only key by now, so the key is opened again with rights
    // that allow deleting.
    HKEY key = 0;
    if (RegOpenKeyEx(root, subKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValue(key, name);
    RegCloseKey(key);
}

} // namespace

// Writes the registry entries in numbered steps, then registers with the desktop and tells the
// user. The registry steps go on after a failure and their results are not looked at; success or
// failure in the message is that of xdgdefault::RegisterDefaultBrowser. What is added here needs a
// counterpart in RemoveDefaultBrowserRegistration if it is to be taken back.
void RegisterAsDefaultBrowser()
{
    const QString e = exeName();
    // Folder and name are joined without a separator, so gAppPath has to end in one.
    const QString exePath = appGlobals().gAppPath + e;
    const QString quotedPath = u'"' + exePath + u'"';
    const QString openCommand = openCommandFor(exePath);
    const QString clientKey = clientKeyFor(e);
    // Receives the byte count WriteRegValue insists on delivering; nothing here uses it.
    qint32 length = 0;
    auto writeSz = [&](HKEY root, const QString& key, const QString& name, const QString& text) {
        WriteRegValue(root, key, name, qint32(REG_SZ), text, length);
    };

    // 1. The default verb of each shell class.
    for (const QString& cls : shellClasses())
        WriteRegDefaultValue(HKEY_CLASSES_ROOT, cls + QStringLiteral("\\shell"), kClassName, 1);
    // 2. The standard open commands.
    for (const QString& key : openCommandKeys())
        WriteRegDefaultValue(HKEY_CLASSES_ROOT, key, openCommand, 1);
    // 3. The program's own verb.
    for (const QString& cls : shellClasses())
        WriteRegDefaultValue(HKEY_CLASSES_ROOT,
                             cls + QStringLiteral("\\shell\\") + kClassName + QStringLiteral("\\command"),
                             openCommand, 1);
    // 4. File types.
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Classes\\.htm"),
                         QStringLiteral("htmlfile"), 1);
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Classes\\.html"),
                         QStringLiteral("htmlfile"), 1);
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Classes\\.mht"),
                         QStringLiteral("mhtmlfile"), 1);
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Classes\\.mhtml"),
                         QStringLiteral("mhtmlfile"), 1);
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE,
                         QStringLiteral("SOFTWARE\\Classes\\InternetShortcut\\DefaultIcon"),
                         QStringLiteral("url.dll,1"), 1);
    // 5. Access to the Start-menu clients for the current user.
    GrantRegistryKeyAccess(QStringLiteral("MACHINE\\SOFTWARE\\Clients\\StartMenuInternet"),
                           GetCurrentUserName(), KEY_ALL_ACCESS);
    // 6. The Start-menu client.
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, clientKey, kClassName, 1);
    writeSz(HKEY_LOCAL_MACHINE, clientKey, QStringLiteral("LocalizedString"), kClassName);
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, clientKey + QStringLiteral("\\DefaultIcon"), quotedPath, 1);
    // The Start menu launches the client without an address, so this command is the quoted path
    // alone and not openCommand with its "%1".
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, clientKey + QStringLiteral("\\shell\\open\\command"),
                         quotedPath, 1);
    const QString capabilities = clientKey + QStringLiteral("\\Capabilities");
    writeSz(HKEY_LOCAL_MACHINE, capabilities, QStringLiteral("ApplicationDescription"), kClassName);
    writeSz(HKEY_LOCAL_MACHINE, capabilities, QStringLiteral("ApplicationName"),
            QStringLiteral("霁舟浏览器"));
    writeSz(HKEY_LOCAL_MACHINE, capabilities, QStringLiteral("ApplicationIcon"), quotedPath);
    for (const QString& ext : {QStringLiteral(".htm"), QStringLiteral(".htmL"), QStringLiteral(".mht")})
        writeSz(HKEY_LOCAL_MACHINE, capabilities + QStringLiteral("\\FileAssociations"), ext, kClassName);
    writeSz(HKEY_LOCAL_MACHINE, capabilities + QStringLiteral("\\Startmenu"),
            QStringLiteral("StartmenuInternet"), kClassName);
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
        writeSz(HKEY_LOCAL_MACHINE, capabilities + QStringLiteral("\\UrlAssociations"), scheme, kClassName);
    const QString installInfo = clientKey + QStringLiteral("\\InstallInfo");
    for (const QString& name : {QStringLiteral("ReinstallCommand"), QStringLiteral("ShowIconsCommand"),
                                QStringLiteral("HideIconsCommand")})
        writeSz(HKEY_LOCAL_MACHINE, installInfo, name, quotedPath);
    WriteRegValue(HKEY_LOCAL_MACHINE, installInfo, QStringLiteral("IconsVisible"), qint32(REG_DWORD), 1,
                  length);
    // 7. The registered application.
    writeSz(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\RegisteredApplications"), kClassName,
            capabilitiesPathFor(e));
    // 8. The default Start-menu client, machine-wide and for the user.
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet"),
                         e + QStringLiteral(".EXE"), 1);
    // The user's own choice of client is set beside the machine's; removal goes through both roots
    // for the same reason.
    WriteRegDefaultValue(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet"),
                         e + QStringLiteral(".EXE"), 1);
    // 9. The program's class.
    const QString& classKey = kClassKey;
    // The Progid values and the association lists name kClassName, and this is the key under which
    // that name is looked up, so the open command below is what those associations run.
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, classKey, kClassName, 1);
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, classKey + QStringLiteral("\\DefaultIcon"),
                         QStringLiteral("C:\\Program Files\\Internet Explorer\\iexplore.exe,-17"), 1);
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, classKey + QStringLiteral("\\Shell"),
                         QStringLiteral("open"), 1);
    WriteRegDefaultValue(HKEY_LOCAL_MACHINE, classKey + QStringLiteral("\\Shell\\open\\command"),
                         openCommand, 1);
    // 10. The user's choices.
    for (const QString& key : userChoiceKeys())
        writeSz(HKEY_CURRENT_USER, key, QStringLiteral("Progid"), kClassName);

    // What the desktop itself reads: only this makes the browser the default.
    QString problem;
    const bool done = xdgdefault::RegisterDefaultBrowser(kClassName, exePath, &problem);

    // 11. Tell the user.
    if (done)
        QMessageBox::information(QApplication::activeWindow(), kClassName,
                                 QStringLiteral("设置澜钧浏览器Corvane为默认浏览器成功完成"));
    else {
        appGlobals().gErrorLog.AddLog(QStringLiteral("RegisterDefaultBrowser\t") + problem, true);
        QMessageBox::warning(QApplication::activeWindow(), kClassName,
                             QStringLiteral("设置澜钧浏览器Corvane为默认浏览器失败。\n") + failure::UserReason(problem));
    }
}

// Takes back the user's class overrides first, then the entries of the registration, then the
// desktop's setting. Failures in the registry part are passed over; the return value and the error
// text are those of xdgdefault::RemoveDefaultBrowser.
bool RemoveDefaultBrowserRegistration(QString* error)
{
    for (const QString& key :
         {QStringLiteral("Software\\Classes\\InternetShortcut\\"), QStringLiteral("Software\\Classes\\htmlfile\\"),
          QStringLiteral("Software\\Classes\\mhtmlfile\\"), QStringLiteral("Software\\Classes\\http\\"),
          QStringLiteral("Software\\Classes\\https\\"), QStringLiteral("Software\\Classes\\file\\")})
        SHDeleteKey(HKEY_CURRENT_USER, key);

    // What the registration wrote, as far as it still names the browser.
    const QString e = exeName();
    // Rebuilt from the present folder and file name. If either differs from the time of
    // registration, the comparison fails and the stored command is kept.
    const QString openCommand = openCommandFor(appGlobals().gAppPath + e);
    for (const QString& cls : shellClasses()) {
        // The sub-key bearing the program's name is its own and goes as a whole. The default verb
        // beside it is shared with other programs, so it is deleted only while it still names this
        // one.
        SHDeleteKey(HKEY_CLASSES_ROOT, cls + QStringLiteral("\\shell\\") + kClassName);
        deleteValueIfWritten(HKEY_CLASSES_ROOT, cls + QStringLiteral("\\shell"), QString(), kClassName);
    }
    for (const QString& key : openCommandKeys())
        deleteValueIfWritten(HKEY_CLASSES_ROOT, key, QString(), openCommand);
    // Capabilities, InstallInfo, DefaultIcon and the open command lie below this key and go with
    // it, so they need no steps of their own.
    SHDeleteKey(HKEY_LOCAL_MACHINE, clientKeyFor(e));
    deleteValueIfWritten(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\RegisteredApplications"), kClassName,
                         capabilitiesPathFor(e));
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        deleteValueIfWritten(root, QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet"), QString(),
                             e + QStringLiteral(".EXE"));
    SHDeleteKey(HKEY_LOCAL_MACHINE, kClassKey);
    for (const QString& key : userChoiceKeys())
        deleteValueIfWritten(HKEY_CURRENT_USER, key, QStringLiteral("Progid"), kClassName);

    return xdgdefault::RemoveDefaultBrowser(error);
}

// Works on a key the caller has opened and leaves it open. Unlike ReadRegValue it reads plain text
// at its full stored size and converts neither expandable text nor binary data.
qint32 QueryRegistryValue(HKEY key, const QString& valueName, QVariant& value)
{
    quint32 type = REG_NONE;
    quint32 size = 0;
    qint32 rc = RegQueryValueEx(key, valueName, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    QByteArray bytes;
    switch (type) {
    case REG_SZ:
        rc = readBytes(key, valueName, size, &bytes);
        // A text whose bytes cannot be fetched turns the variant into the number 0, while a failed
        // number read below leaves it untouched.
        value = rc == ERROR_SUCCESS ? QVariant(ansiText(bytes)) : QVariant(0);
        return rc;
    case REG_DWORD:
        rc = readBytes(key, valueName, 4, &bytes);
        if (rc == ERROR_SUCCESS)
            value = numberFrom(bytes);
        return rc;
    default:
        // Marks a type that is not converted here; the variant keeps its content.
        return -1;
    }
}

QVariant ReadRegistryValue(HKEY root, const QString& subKey, const QString& valueName)
{
    QVariant value;
    HKEY key = 0;
    if (RegOpenKeyEx(root, subKey, 0, kReaderRights, &key) != ERROR_SUCCESS)
        return value;
    // The return code is dropped, so a missing value and an unsupported type both come back as an
    // invalid variant, just like a key that cannot be opened.
    QueryRegistryValue(key, valueName, value);
    RegCloseKey(key);
    return value;
}

// Appends to both lists without clearing them. They grow in step, so if they start at equal
// length, names[i] and types[i] belong to the same value.
void EnumRegistryValues(HKEY root, const QString& subKey, QStringList& names, QList<qint32>& types)
{
    HKEY key = 0;
    if (RegOpenKeyEx(root, subKey, 0, kReaderRights, &key) != ERROR_SUCCESS)
        return;
    for (quint32 index = 0;; ++index) {
        QString name;
        // Set anew for each value because the call may overwrite it with the length of the name it
        // found; a short name would otherwise shrink the room for the next. 261 is 260 characters
        // and the NUL.
        quint32 nameChars = 261;
        quint32 type = REG_NONE;
        // Any result other than success ends the loop, the regular end of the values as well as an
        // error, so the lists may hold just the first part.
        if (RegEnumValue(key, index, &name, &nameChars, &type, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names << name;
        types << qint32(type);
    }
    RegCloseKey(key);
}

QStringList ReadRegistryTexts(HKEY root, const QString& subKey)
{
    QStringList out;
    HKEY key = 0;
    if (RegOpenKeyEx(root, subKey, 0, kReaderRights, &key) != ERROR_SUCCESS)
        return out;
    QList<RegValue> values;
    const qint32 rc = RegReadKeyValues(key, QString(), &values);
    // Closed before the result is tested, so that both ways out leave no key open.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return out;
    out.reserve(values.size());
    for (const RegValue& v : values) {
        // The enumeration's name buffer holds 260 characters and its NUL.
        if (v.name.size() > 260)
            break;
        if (v.type == REG_SZ)
            out.append(ansiText(v.data));
    }
    return out;
}

// Names the values by position, counting from 1: prefix "url" with two texts gives "url1" and
// "url2". The complete list is built first and handed over in one call, whose return code is
// passed on.
qint32 RewriteRegistryTexts(HKEY root, const QString& subKey, const QString& namePrefix,
                            const QStringList& texts)
{
    QList<RegValue> values;
    values.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QByteArray data = codepage::toAnsi(texts.at(i));
        data.append('\0');
        values.append({namePrefix + QString::number(i + 1), REG_SZ, data});
    }
    return RegRewriteKey(root, subKey, values);
}

// Expects a failure code: ERROR_SUCCESS has no case of its own and would also be worded as an
// error with its number.
QString RegistryErrorText(qint32 rc)
{
    switch (rc) {
    case ERROR_CANTWRITE: return QStringLiteral("注册表文件无法写入");
    case ERROR_BADDB: return QStringLiteral("注册表文件无法读取");
    case ERROR_ACCESS_DENIED: return QStringLiteral("拒绝访问");
    default: return QStringLiteral("注册表错误 %1").arg(rc);
    }
}

// A key that cannot be opened, a missing value and a failed text read give an empty string, so a
// caller cannot tell these from a stored empty text.
QString ReadRegistryString(HKEY root, const QString& subKey, const QString& valueName)
{
    HKEY key = 0;
    if (RegOpenKeyEx(root, subKey, 0, kReaderRights, &key) != ERROR_SUCCESS)
        return QString();
    QString result;
    quint32 type = REG_NONE;
    quint32 size = 0;
    if (RegQueryValueEx(key, valueName, &type, nullptr, &size) == ERROR_SUCCESS) {
        QByteArray bytes;
        if (type == REG_SZ && readBytes(key, valueName, size, &bytes) == ERROR_SUCCESS)
            result = ansiText(bytes);
        else if (type == REG_DWORD)
            result = QStringLiteral("0");
    }
    RegCloseKey(key);
    return result;
}
