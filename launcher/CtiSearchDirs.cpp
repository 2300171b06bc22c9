/*
 * Reads the search folders from the camera system's settings file by streaming the XML. It
 * collects the text of each Path element inside CtiPaths and resolves relative entries against the
 * install root or the settings folder. Duplicates are then removed, and "<installRoot>/cti" is the
 * fallback whenever nothing is left.
 */
#include "CtiSearchDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

bool isElement(const QXmlStreamReader& reader, const char* name)
{
    // Element names without any namespace prefix, in any letter case.
    const QStringRef qualified = reader.qualifiedName();
    // With no colon, lastIndexOf gives -1 and mid(0) keeps the whole name.
    const int colon = qualified.lastIndexOf(QLatin1Char(':'));
    return qualified.mid(colon + 1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString resolveFolder(const QString& text, const QString& installRoot, const QString& settingsDir)
{
    // Absolute paths are taken as written, without checking that they exist.
    if (!QDir::isRelativePath(text))
        return text;
    // A relative path is tried under the install root first, then beside the settings file in
    // "bin"; if neither is a folder, the entry is dropped.
    const QString underRoot = QDir(installRoot).filePath(text);
    if (QFileInfo(underRoot).isDir())
        return underRoot;
    const QString besideSettings = QDir(settingsDir).filePath(text);
    if (QFileInfo(besideSettings).isDir())
        return besideSettings;
    return {};
}

}  // namespace

QStringList ctiSearchDirsFromKstCXml(const QString& installRoot)
{
    const QString defaultDir = QDir(installRoot).filePath(QStringLiteral("cti"));
    const QString xmlPath = QDir(installRoot).filePath(QStringLiteral("bin/KstC.xml"));
    QFile file(xmlPath);
    // A missing or unreadable settings file yields only the default folder.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {defaultDir};
    const QString settingsDir = QFileInfo(xmlPath).absolutePath();

    QStringList dirs;
    QXmlStreamReader reader(&file);
    // Prefixes are dropped by name, so an undeclared one is no error.
    reader.setNamespaceProcessing(false);
    bool inCtiPaths = false;
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        // A Path outside any CtiPaths element is ignored; the first closing CtiPaths clears the
        // flag even when such elements are nested.
        if (reader.isEndElement() && isElement(reader, "CtiPaths")) {
            inCtiPaths = false;
        } else if (reader.isStartElement() && isElement(reader, "CtiPaths")) {
            inCtiPaths = true;
        } else if (reader.isStartElement() && inCtiPaths && isElement(reader, "Path")) {
            // A child element inside "Path" is a reader error: the text before it still counts.
            const QString text = reader.readElementText().trimmed();
            if (text.isEmpty())
                continue;
            const QString dir = resolveFolder(text, installRoot, settingsDir);
            if (!dir.isEmpty())
                dirs.append(dir);
        }
    }
    file.close();
    // Duplicates are compared as exact strings, so one folder spelled two ways stays twice.
    dirs.removeDuplicates();
    // The fallback also covers a file that has no usable Path entry, or that has a parse error
    // before the first one.
    if (dirs.isEmpty())
        dirs.append(defaultDir);
    return dirs;
}
