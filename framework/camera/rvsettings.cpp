#include "rvsettings.h"

#include "regularfile.h"
#include "rvsettingsfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <array>
#include <cerrno>

#include <unistd.h>

namespace {

const char* const kMainFile = "RuRuvor.ini";
const char* const kCcProfilesFile = "ccprofiles.ini";
const char* const kDeffMatchFile = "deffmatch.ini";
const char* const kDirectoryGroup = "Directory";

void makeDirIfMissing(const QString& path)
{
    // Every level: in a home without "Documents" the folders would otherwise never exist and
    // every file dialog would open in the working folder.
    if (!QDir(path).exists())
        QDir().mkpath(path);
}

// One row of a 5x5 DefMatch mask: '1' defect required, '0' no defect allowed, '.' either.
QStringList maskRow(const char* row)
{
    QStringList entries;
    for (int i = 0; i < 5; ++i)
        entries << (row[i] == '.' ? QStringLiteral("-1") : QString(QChar(row[i])));
    return entries;
}

struct DefMatchPattern
{
    const char* b;
    const char* c;
    const char* d;
    int type;
};

// Lines "a" and "e" are "....." in every pattern.
const std::array<DefMatchPattern, 34> kDefMatch = {{
    {".000.", ".010.", ".000.", 111}, {".000.", ".010.", ".100.", 111},
    {".001.", ".010.", ".000.", 111}, {".000.", ".010.", ".001.", 111},
    {".100.", ".010.", ".000.", 111}, {".000.", ".011.", ".000.", 112},
    {".000.", ".110.", ".000.", 112}, {".000.", ".111.", ".000.", 112},
    {".000.", ".010.", ".010.", 111}, {".010.", ".010.", ".000.", 111},
    {".010.", ".010.", ".010.", 111}, {".....", ".010.", ".....", 111},
    {"..0..", "..1..", "..0..", 112}, {"..10.", ".110.", ".000.", 106},
    {".01..", ".011.", ".000.", 108}, {".000.", ".011.", ".01..", 102},
    {".000.", ".110.", "..10.", 104}, {".....", "0011.", ".....", 101},
    {".....", ".1100", ".....", 105}, {".010.", ".111.", ".111.", 102},
    {".111.", ".111.", ".010.", 108}, {".110.", ".111.", ".110.", 104},
    {".011.", ".111.", ".011.", 102}, {".0...", "..1..", ".....", 102},
    {"..0..", "..1..", ".....", 103}, {"...0.", "..1..", ".....", 104},
    {".....", "..10.", ".....", 105}, {".....", "..1..", "...0.", 106},
    {".....", "..1..", "..0..", 107}, {".....", "..1..", ".0...", 108},
    {".....", ".01..", ".....", 101}, {".....", "01111", ".....", 109},
    {".....", "11110", ".....", 110}, {".....", "01110", ".....", 113},
}};

struct CcPatch
{
    const char* colour;
    const char* weight;
};

// 24-patch colour checker; the weights belong to "Profile SRGB Weighted".
const std::array<CcPatch, 24> kCcPatches = {{
    {"#745143", "0.2176"}, {"#c79381", "0.6475"}, {"#5b7a9c", "0.3846"}, {"#5a6c40", "0.2937"},
    {"#8280b0", "0.4757"}, {"#5cbeac", "0.7803"}, {"#e07c2f", "0.6027"}, {"#445baa", "0.2507"},
    {"#c65261", "0.3915"}, {"#5e3a6a", "0.1426"}, {"#9fbd3f", "0.7993"}, {"#e6a227", "0.7869"},
    {"#233f93", "0.1327"}, {"#43954a", "0.4616"}, {"#b43139", "0.2732"}, {"#eec614", "1.033"},
    {"#c15497", "0.3969"}, {"#0088aa", "0.3921"}, {"#f5f5f3", "1.415"},  {"#c8caca", "1.032"},
    {"#a1a3a3", "0.6992"}, {"#79797a", "0.4026"}, {"#525456", "0.1984"}, {"#313133", "0.06659"},
}};

const std::array<const char*, 5> kValidatedKeys = {
    {"SaveImageDir", "SettingsFileDir", "SPSettingsFileDir", "PDCSettingsFileDir", "SHCSettingsFileDir"}};

// Why a file that is read is reset before the store writes it.
const QString kNotWrittenBack = QStringLiteral("would have no usable contents once written");

// A settings file's kept-aside names: "<name>.unusable", then "<name>.unusable-2" and on.
constexpr int kKeptNames = 1000;

// Moves a settings file without usable contents aside, under a name no earlier one has; the
// name, or empty when it stays where it is.
QString keepAside(const QString& path)
{
    for (int n = 1; n <= kKeptNames; ++n) {
        const QString kept =
            path + (n == 1 ? QStringLiteral(".unusable") : QStringLiteral(".unusable-%1").arg(n));
        if (QFileInfo::exists(kept) || QFileInfo(kept).isSymLink())
            continue;
        if (QFile::rename(path, kept))
            return kept;
        // Taken meanwhile: the next name. Anything else fails the same way with any name.
        if (!QFileInfo::exists(kept) && !QFileInfo(kept).isSymLink())
            return QString();
    }
    return QString();
}

void warnLeftAsItIs(const QString& path, const QString& why)
{
    qWarning().noquote()
        << QStringLiteral("Settings file %1 %2; it is left as it is and the defaults are used.")
               .arg(QDir::toNativeSeparators(path), why);
}

enum class Use {
    Read,     // the file is there, usable
    Missing,  // nothing there
    Reset,    // moved aside for its defaults
    InMemory, // left as it is: the settings object keeps its values in memory
};

// Moves the settings file at `path` aside for its defaults, with one warning line that says
// `why` it is not used as it is and where it is kept.
Use resetAside(const QString& path, const QString& why)
{
    const QString kept = keepAside(path);
    if (kept.isEmpty()) {
        warnLeftAsItIs(path, why + QStringLiteral(" and cannot be kept aside"));
        return Use::InMemory;
    }
    qWarning().noquote() << QStringLiteral("Settings file %1 %2; it is reset to its defaults. The old file is "
                                           "kept as %3.")
                                .arg(QDir::toNativeSeparators(path), why, QDir::toNativeSeparators(kept));
    return Use::Reset;
}

// What becomes of the settings file at `path`, with one warning line for a file that is reset
// or left as it is; `contents` gets the bytes of one that is read.
Use use(const QString& path, QByteArray* contents = nullptr)
{
    int error = 0;
    switch (RVKSettingsFile::state(path, &error, contents)) {
    case RVKSettingsFile::State::Missing:
        return Use::Missing;
    case RVKSettingsFile::State::Usable:
        return Use::Read;
    case RVKSettingsFile::State::Unusable:
        return resetAside(path, QStringLiteral("has no usable contents"));
    case RVKSettingsFile::State::NotRegular:
        warnLeftAsItIs(path, QStringLiteral("is not a regular file"));
        return Use::InMemory;
    case RVKSettingsFile::State::Unreadable:
        warnLeftAsItIs(path, QStringLiteral("cannot be read (%1)").arg(qt_error_string(error)));
        return Use::InMemory;
    }
    return Use::InMemory;
}

// A settings object over `path` as the store reads and writes its files.
QSettings* settingsOver(const QString& path)
{
    auto* settings = new QSettings(path, QSettings::IniFormat);
    settings->setIniCodec(RVKSettingsFile::codec());
    return settings;
}

// The names of settings objects that keep their values in memory only. QSettings objects over no
// name share one set of values, which would mix the keys of the files kept so; each gets a name of
// its own instead, below a file: QSettings can neither read it nor make it, nor its lock.
const QString kInMemory = QStringLiteral("/dev/null/rvk-settings-in-memory-");

bool inMemory(const QString& path)
{
    return path.startsWith(kInMemory);
}

QSettings* settingsInMemory()
{
    static int made = 0;
    return settingsOver(kInMemory + QString::number(++made) + QStringLiteral(".ini"));
}

// Whether the store's write of a file that holds `contents` may take it over the size bound:
// QSettings writes no byte as more than six (a key's "%U00XX"), and the store's values are
// folder names, so a file this small cannot, such as the store's own.
bool mayOutgrow(const QByteArray& contents)
{
    return contents.size() > RVKSettingsFile::kMaxSize / 16;
}

// How long the store waits for a settings file's lock before it leaves the file unwritten; others
// hold it only while they write the file.
constexpr int kLockWait = 1500;

// Why a write of the file at `path` failed when it was committed.
QString whyNotWritten(const QString& path)
{
    const int error = RVKSettingsFile::spaceError(path);
    return error != 0 ? qt_error_string(error) : QStringLiteral("the write failed");
}

// A second name (a hard link, which takes no space) for the file at `target`; empty when it is
// missing or none can be made.
QString secondName(const QString& target)
{
    const QByteArray name = QFile::encodeName(target);
    for (int n = 1; n <= kKeptNames; ++n) {
        const QByteArray second = name + ".before-write" + (n == 1 ? QByteArray() : "-" + QByteArray::number(n));
        if (::link(name.constData(), second.constData()) == 0)
            return QFile::decodeName(second);
        if (errno != EEXIST)
            break;
    }
    return QString();
}

// Whether the file at `target` was written to its end: QSettings ends every line it writes with a
// line break, and Qt's QSaveFile commits a file whose last bytes could not be written (a disk
// filled since the write was tried) as if all went well.
bool writtenToItsEnd(const QString& target)
{
    const RegularFile regular(target);
    QFile file;
    // Not there as a file: another program's business since, not this write's.
    if (!regular.isOpen() || regular.size() == 0 || !file.open(regular.descriptor(), QIODevice::ReadOnly))
        return true;
    return file.seek(regular.size() - 1) && file.read(1) == "\n";
}

} // namespace

RVKSettings* RVKSettings::getInstance()
{
    static RVKSettings instance;
    return &instance;
}

RVKSettings::RVKSettings()
{
    configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
                "Corvane Technologies" + "/" + "RURuvor";
    makeDirIfMissing(configDir);

    docDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" + "RURuvor";
    makeDirIfMissing(docDir);

    imagesDir = docDir + "/images";
    logsDir = docDir + "/logs";
    shadingDir = docDir + "/ShadingCorr";
    dpcDir = docDir + "/DefectPixelCorr";
    fileAccessDir = docDir + "/FileAccess";
    for (const QString* dir : {&imagesDir, &logsDir, &shadingDir, &dpcDir, &fileAccessDir})
        makeDirIfMissing(*dir);

    // "RuRuvor.ini" takes every Set; the other two are written only with their defaults.
    const QString mainPath = configDir + "/" + kMainFile;
    QByteArray contents;
    if (_open(mainSettings, mainPath, &contents))
        _validate(contents);
    else
        _createDefault();
    _sayIfUnwritable(mainSettings->fileName());

    if (!_open(ccProfiles, configDir + "/" + kCcProfilesFile))
        _createDefaultCCM();

    deffMatchPath = configDir + "/" + kDeffMatchFile;
    if (!_open(deffMatch, deffMatchPath))
        _createDefaultDeffMatch();
}

bool RVKSettings::_open(QSettings*& settings, const QString& path, QByteArray* contents)
{
    // Checked before the object is made: QSettings reads the file then, and decodes its values
    // on first access.
    const Use found = use(path, contents);
    settings = found == Use::InMemory ? settingsInMemory() : settingsOver(path);
    return found == Use::Read;
}

void RVKSettings::_detach(QSettings*& settings)
{
    // Nothing waits in an object over a file: every write is committed at once.
    delete settings;
    settings = settingsInMemory();
}

void RVKSettings::_toMemory(QSettings*& settings)
{
    QSettings* const memory = settingsInMemory();
    settings->setIniCodec(RVKSettingsFile::codec());
    const QStringList keys = settings->allKeys();
    for (const QString& key : keys)
        memory->setValue(key, settings->value(key));
    // Its end writes nothing: each write was synced, a failed one too.
    delete settings;
    settings = memory;
}

void RVKSettings::_sayUnwritable(const QString& path, const QString& why)
{
    if (unwritableSaid.contains(path))
        return;
    unwritableSaid << path;
    qWarning().noquote() << QStringLiteral("Settings file %1 cannot be written (%2); changes to it last only "
                                           "until the program ends.")
                                .arg(QDir::toNativeSeparators(path), why);
}

void RVKSettings::_sayIfUnwritable(const QString& path)
{
    if (inMemory(path))
        return;
    if (const int error = RVKSettingsFile::writeError(path))
        _sayUnwritable(path, qt_error_string(error));
}

void RVKSettings::_beginWrite(QSettings*& settings)
{
    const QString path = settings->fileName();
    if (inMemory(path))
        return;
    QString why;
    if (const int error = RVKSettingsFile::writeError(path)) {
        why = qt_error_string(error);
    } else {
        // Taken here with a limit and given back at once: QSettings' sync takes it without one,
        // and would wait for ours.
        const QString lockName = path + QStringLiteral(".lock");
        QLockFile lock(lockName);
        const QString problem = RVKSettingsFile::takeLock(lock, lockName, kLockWait);
        if (!problem.isEmpty())
            why = QStringLiteral("its lock file %1 %2").arg(QDir::toNativeSeparators(lockName), problem);
        else if (!RVKSettingsFile::dropByteOrderMark(path))
            why = whyNotWritten(path);
        // Tried first: QSettings' write on a full disk can leave a cut file and say nothing.
        else if (const int error = RVKSettingsFile::spaceError(path))
            why = qt_error_string(error);
    }
    if (why.isEmpty()) {
        const QString target = RVKSettingsFile::finalTarget(path);
        writesNewFile = !QFileInfo::exists(target);
        beforeWrite = secondName(target);
        return;
    }
    _sayUnwritable(path, why);
    _toMemory(settings);
}

void RVKSettings::_commit(QSettings*& settings)
{
    const QString path = settings->fileName();
    if (inMemory(path))
        return;
    // The sync re-reads a file changed since; a byte order mark there would switch the object to
    // Qt's UTF-8 codec, but _beginWrite dropped it.
    settings->setIniCodec(RVKSettingsFile::codec());
    settings->sync();
    const QString target = RVKSettingsFile::finalTarget(path);
    const QByteArray kept = QFile::encodeName(beforeWrite);
    beforeWrite.clear();
    const bool failed = settings->status() == QSettings::AccessError;
    if (!failed && writtenToItsEnd(target)) {
        if (!kept.isEmpty())
            ::unlink(kept.constData());
        return;
    }
    const QString why = whyNotWritten(path);
    // What a failed write left in the file's place goes; the file as it was comes back.
    if (!failed) {
        if (!kept.isEmpty())
            ::rename(kept.constData(), QFile::encodeName(target).constData());
        else if (writesNewFile)
            QFile::remove(target);
    } else if (!kept.isEmpty()) {
        ::unlink(kept.constData());
    }
    _sayUnwritable(path, why);
    _toMemory(settings);
}

void RVKSettings::_resetMain(bool keptAside)
{
    // With the file gone, the object's sync forgets what it read.
    if (keptAside) {
        mainSettings->setIniCodec(RVKSettingsFile::codec());
        mainSettings->sync();
    } else {
        _detach(mainSettings);
    }
    _createDefault();
}

bool RVKSettings::_tryBeforeWriting(const QByteArray& contents, const QVariantMap& changes)
{
    if (!mayOutgrow(contents))
        return true;
    const QString path = mainSettings->fileName();
    const RVKSettingsFile::Trial trial = RVKSettingsFile::tryWrite(path, contents, changes);
    if (!trial.ran) {
        // Not written over unchecked.
        _sayUnwritable(path, trial.error != 0 ? qt_error_string(trial.error)
                                              : QStringLiteral("its write cannot be tried"));
        _toMemory(mainSettings);
        return true;
    }
    if (trial.usable)
        return true;
    _resetMain(resetAside(path, kNotWrittenBack) == Use::Reset);
    return false;
}

void RVKSettings::_checkBeforeWriting(const QVariantMap& changes)
{
    const QString path = mainSettings->fileName();
    if (inMemory(path))
        return;
    QByteArray contents;
    const Use found = use(path, &contents);
    if (found == Use::Read)
        _tryBeforeWriting(contents, changes);
    else if (found == Use::Reset || found == Use::InMemory)
        _resetMain(found == Use::Reset);
}

RVKSettings::~RVKSettings()
{
    delete mainSettings;
    delete ccProfiles;
    delete deffMatch;
}

QVariant RVKSettings::Get(const QString& group, const QString& key, const QVariant& defaultValue) const
{
    // A sync may have re-read a file given a byte order mark since, and Qt's codec with it.
    mainSettings->setIniCodec(RVKSettingsFile::codec());
    mainSettings->beginGroup(group);
    QVariant value = mainSettings->value(key, defaultValue);
    mainSettings->endGroup();
    return value;
}

void RVKSettings::Set(const QString& group, const QString& key, const QVariant& value)
{
    // The write re-reads a file changed on disk since and decodes all of it.
    _checkBeforeWriting({{group + "/" + key, value}});
    _beginWrite(mainSettings);
    mainSettings->beginGroup(group);
    mainSettings->setValue(key, value);
    mainSettings->endGroup();
    _commit(mainSettings);
}

QString RVKSettings::Folder(const QString& key) const
{
    return Get(QStringLiteral("Directory"), key, QVariant()).toString();
}

void RVKSettings::RememberFolderOf(const QString& path, const QString& key, QString& folder)
{
    const QString pathFolder = QFileInfo(path).absolutePath();
    if (pathFolder == folder)
        return;
    Set(QStringLiteral("Directory"), key, pathFolder);
    folder = pathFolder;
}

bool RVKSettings::RestoreDeffMatchIfMissing()
{
    // A table that cannot be written stays in memory for the run.
    if (unwritableSaid.contains(deffMatchPath))
        return false;
    const bool overFile = !inMemory(deffMatch->fileName());
    // One left as it is was said so; it is looked at again without a word until it changes.
    if (!overFile) {
        const RVKSettingsFile::State state = RVKSettingsFile::state(deffMatchPath);
        if (state == RVKSettingsFile::State::NotRegular || state == RVKSettingsFile::State::Unreadable)
            return false;
    }
    // Checked as at start, before anything reads a file changed since: one QSettings cannot read
    // safely is kept aside for the defaults.
    const Use found = use(deffMatchPath);
    if (found == Use::InMemory) {
        _detach(deffMatch);
        _createDefaultDeffMatch();
        return false;
    }
    if (!overFile) {
        delete deffMatch;
        deffMatch = settingsOver(deffMatchPath);
    }
    if (found == Use::Read)
        return false;
    // The defaults are written at once, so that a reader's sync finds them on disk.
    _createDefaultDeffMatch();
    // A table kept aside was said so already.
    return found != Use::Reset && !inMemory(deffMatch->fileName()) && QFileInfo::exists(deffMatchPath);
}

void RVKSettings::_createDefault()
{
    _beginWrite(mainSettings);
    mainSettings->beginGroup("MainWindow");
    mainSettings->setValue("OffsetX", 0);
    mainSettings->setValue("OffsetY", 0);
    mainSettings->setValue("Width", 800);
    mainSettings->setValue("Height", 600);
    mainSettings->endGroup();

    mainSettings->beginGroup(kDirectoryGroup);
    for (const char* key : kValidatedKeys)
        mainSettings->setValue(key, docDir);
    mainSettings->setValue("fileAccessFileDir", docDir);
    mainSettings->endGroup();
    _commit(mainSettings);
}

void RVKSettings::_createDefaultCCM()
{
    _beginWrite(ccProfiles);
    for (const bool weighted : {false, true}) {
        ccProfiles->beginGroup(weighted ? "Profile SRGB Weighted" : "Profile SRGB");
        for (int i = 0; i < int(kCcPatches.size()); ++i) {
            const CcPatch& patch = kCcPatches[size_t(i)];
            ccProfiles->setValue(QString::asprintf("%02d", i),
                                 QStringList{patch.colour, weighted ? patch.weight : "1"});
        }
        ccProfiles->endGroup();
    }
    _commit(ccProfiles);
}

void RVKSettings::_createDefaultDeffMatch()
{
    _beginWrite(deffMatch);
    // What was read from a file removed since goes.
    deffMatch->clear();
    for (int i = 0; i < int(kDefMatch.size()); ++i) {
        const DefMatchPattern& p = kDefMatch[size_t(i)];
        deffMatch->beginGroup(QString::asprintf("DefMatch%02d", i));
        deffMatch->setValue("a", maskRow("....."));
        deffMatch->setValue("b", maskRow(p.b));
        deffMatch->setValue("c", maskRow(p.c));
        deffMatch->setValue("d", maskRow(p.d));
        deffMatch->setValue("e", maskRow("....."));
        deffMatch->setValue("f", p.type);
        deffMatch->endGroup();
    }
    _commit(deffMatch);
}

void RVKSettings::_validate(const QByteArray& contents)
{
    const QString resetValues[] = {docDir, docDir, docDir, dpcDir, shadingDir};
    QVariantMap resets;
    for (size_t i = 0; i < kValidatedKeys.size(); ++i) {
        const QString key = QStringLiteral("%1/%2").arg(kDirectoryGroup, kValidatedKeys[i]);
        if (!_isKeyValid(kValidatedKeys[i], mainSettings->value(key, QVariant())))
            resets.insert(key, resetValues[i]);
    }
    if (resets.isEmpty() || !_tryBeforeWriting(contents, resets))
        return;
    _beginWrite(mainSettings);
    for (auto reset = resets.cbegin(); reset != resets.cend(); ++reset)
        mainSettings->setValue(reset.key(), reset.value());
    _commit(mainSettings);
}

bool RVKSettings::_isKeyValid(const QString& key, const QVariant& value) const
{
    if (!value.isValid())
        return false;
    for (const char* validated : kValidatedKeys) {
        if (key == QLatin1String(validated))
            return _validateDir(value.toString());
    }
    return false;
}

bool RVKSettings::_validateDir(const QString& dir) const
{
    const QFileInfo info(dir);
    if (!info.isDir() || !info.isWritable())
        return false;

    // Probe with a name nobody uses yet, so a user's own "Empty.txt" is never opened or removed.
    QString probeName = dir + "/Empty.txt";
    for (int n = 1; (QFileInfo::exists(probeName) || QFileInfo(probeName).isSymLink()) && n < 1000; ++n)
        probeName = dir + QString("/Empty-%1.txt").arg(n);

    QFile probe(probeName);
    if (!probe.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}
