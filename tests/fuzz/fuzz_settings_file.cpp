// The settings store's INI files as a user's edits leave them. Whatever the check lets through,
// QSettings (in the store's encoding) reads in full, and every value must come out as a text or
// a list of texts: the check and QSettings agree on where values begin and what they hold. Each
// key, read by itself as the store reads its files, on a settings object new to the file, reads
// as in that full reading. The same bytes then go through the store, as "RuRuvor.ini" edited
// while it runs (Set checks it and keeps an unusable one aside; what it writes the check must let
// through, and QSettings must read the Set and every other key of a file it did not keep aside as
// before; only a file whose lines cannot take the Set and that holds keys QSettings cannot look
// up may be kept aside besides), and as "deffmatch.ini" into the DefMatch table, read as it is and
// after a camera binding's check, which then classifies a few defects.

#include "defmatchtable.h"
#include "fuzz_support.h"
#include "rvsettings.h"
#include "rvsettingsfile.h"
#include "rvsettingstext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || file.write(contents) != contents.size())
        std::abort();
}

// A text or a list of texts; or nothing, for a key that QSettings lists but cannot address
// (a backslash in a key reads as a slash, and "a//b" is looked up as "a/b").
bool isText(const QVariant& value)
{
    return value.type() == QVariant::String || value.type() == QVariant::StringList || !value.isValid();
}

// Every key QSettings reads from `contents` in the store's encoding, with its value. A new name
// each time, so that QSettings never takes an earlier input from its cache. With `eachAlone`, each
// key is read again by itself as the store reads a file, on an object whose file QSettings has not
// read before (a name of its own), and must read the same.
QVariantMap readByQSettings(const QByteArray& contents, bool eachAlone = false)
{
    static unsigned serial = 0;
    const std::string plain = fuzz::writeInput("plain" + std::to_string(++serial) + ".ini",
                                               reinterpret_cast<const uint8_t*>(contents.constData()),
                                               size_t(contents.size()));
    QVariantMap values;
    {
        QSettings settings(QString::fromStdString(plain), QSettings::IniFormat);
        settings.setIniCodec(RVKSettingsFile::codec());
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
    }
    if (eachAlone) {
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            const std::string alone = plain + "-" + std::to_string(++serial);
            if (::link(plain.c_str(), alone.c_str()) != 0)
                std::abort();
            {
                QSettings settings(QString::fromStdString(alone), QSettings::IniFormat);
                RVKSettingsFile::reread(settings);
                if (settings.value(value.key()) != value.value())
                    std::abort();
            }
            std::remove(alone.c_str());
        }
    }
    std::remove(plain.c_str());
    return values;
}

// Whether QSettings lists a key it cannot look up by that name ("a//b").
bool holdsKeyNotLookedUp(const QVariantMap& values)
{
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        if (RVKSettingsText::normalizedKey(value.key()) != value.key())
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The store's folders in the scratch folder, fixed before its first use.
    const QByteArray scratch = QByteArray::fromStdString(fuzz::scratchDir());
    qputenv("HOME", scratch + "/home");
    qputenv("XDG_CONFIG_HOME", scratch + "/config");
    static QCoreApplication app(*argc, *argv);
    // The store warns at every unusable input: only the fuzzer's own lines are worth reading.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char*>(data), int(size));
    const bool usable = RVKSettingsFile::isUsable(contents);

    QVariantMap before;
    if (usable) {
        before = readByQSettings(contents, true);
        for (const QVariant& value : qAsConst(before)) {
            if (value.type() == QVariant::List) {
                for (const QVariant& item : value.toList())
                    if (!isText(item))
                        std::abort();
            } else if (!isText(value)) {
                std::abort();
            }
        }
    }

    RVKSettings* store = RVKSettings::getInstance();
    static const QString folder =
        QString::fromStdString(fuzz::scratchDir()) + QStringLiteral("/config/Corvane Technologies/RURuvor");
    writeFile(folder + "/RuRuvor.ini", contents);
    store->Set(QStringLiteral("Directory"), QStringLiteral("fileAccessFileDir"), QStringLiteral("/tmp"));
    QCoreApplication::processEvents();
    store->Folder(QStringLiteral("SaveImageDir"));
    QByteArray written;
    if (RVKSettingsFile::state(folder + "/RuRuvor.ini", nullptr, &written) != RVKSettingsFile::State::Usable)
        std::abort();
    // Nothing in a user's file makes the store's write fail: the Set is on disk. Where the file
    // was not kept aside, every other key reads as before.
    const QVariantMap after = readByQSettings(written);
    if (after.value("Directory/fileAccessFileDir") != QVariant(QStringLiteral("/tmp")))
        std::abort();
    if (usable && !QFileInfo::exists(folder + "/RuRuvor.ini.unusable")) {
        before.insert("Directory/fileAccessFileDir", QStringLiteral("/tmp"));
        if (after != before)
            std::abort();
    } else if (usable && !holdsKeyNotLookedUp(before)) {
        std::abort();
    }

    writeFile(folder + "/deffmatch.ini", contents);
    DefMatchTable table;
    table.read(store->deffMatch);
    if (!usable && !table.isEmpty())
        std::abort();
    t_defpix defects[] = {{0, 0, 0}, {1, 0, 0}, {640, 512, 0}, {641, 513, 0}, {1279, 1023, 0}};
    table.classify(defects, 5);
    store->RestoreDeffMatchIfMissing();
    table.read(store->deffMatch);
    table.classify(defects, 5);

    // A reset keeps the input aside under the first free name (".unusable", then ".unusable-2"
    // and on): removed each time, so that the store never runs out of names. Named, not listed:
    // a folder listing costs more than the rest of the cleanup.
    for (const char* name : {"RuRuvor.ini", "deffmatch.ini"}) {
        const QString kept = folder + "/" + name + ".unusable";
        if (QFile::remove(kept)) {
            for (int n = 2; QFile::remove(kept + "-" + QString::number(n)); ++n) {
            }
        }
    }
    return 0;
}
