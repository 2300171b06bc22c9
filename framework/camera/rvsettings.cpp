#include "rvsettings.h"

#include "rvsettingsfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>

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

// Why the settings file at `path`, found in `state`, is left as it is, said in one warning line;
// empty for a file the store reads and writes.
QString whyLeftAlone(const QString& path, RVKSettingsFile::State state, int error)
{
    QString why;
    if (state == RVKSettingsFile::State::NotRegular)
        why = QStringLiteral("is not a regular file");
    else if (state == RVKSettingsFile::State::Unreadable)
        why = QStringLiteral("cannot be read (%1)").arg(qt_error_string(error));
    if (!why.isEmpty())
        warnLeftAsItIs(path, why);
    return why;
}

// Moves the settings file at `path` aside for its defaults, with one warning line that says
// `why` it is not used as it is and where it is kept; false, with a warning that it is left as it
// is, when it cannot be moved.
bool resetAside(const QString& path, const QString& why)
{
    const QString kept = keepAside(path);
    if (kept.isEmpty()) {
        warnLeftAsItIs(path, why + QStringLiteral(" and cannot be kept aside"));
        return false;
    }
    qWarning().noquote() << QStringLiteral("Settings file %1 %2; it is reset to its defaults. The old file is "
                                           "kept as %3.")
                                .arg(QDir::toNativeSeparators(path), why, QDir::toNativeSeparators(kept));
    return true;
}

// A settings object over `path` as the store reads its files.
QSettings* settingsOver(const QString& path)
{
    auto* settings = new QSettings(path, QSettings::IniFormat);
    RVKSettingsFile::reread(*settings);
    return settings;
}

// The names of settings objects that keep their values in memory only. QSettings objects over no
// name share one set of values, which would mix the keys of the files kept so; each gets a name of
// its own instead, below a file: QSettings can neither read it nor make it, nor its lock.
const QString kInMemory = QStringLiteral("/dev/null/rvk-settings-in-memory-");

bool inMemory(const QSettings* settings)
{
    return settings->fileName().startsWith(kInMemory);
}

QSettings* settingsInMemory()
{
    static int made = 0;
    return settingsOver(kInMemory + QString::number(++made) + QStringLiteral(".ini"));
}

void setAll(QSettings& settings, const QVector<RVKSettingsText::Change>& changes)
{
    for (const RVKSettingsText::Change& change : changes) {
        if (!change.onlyIfMissing || !settings.contains(change.key))
            settings.setValue(change.key, change.value);
    }
}

// How long a write waits for another program's write of the file to end (it holds the lock only
// while it writes) before its changes wait in memory; the start waits so long for its three
// files together.
constexpr int kLockWait = 1500;
// How often changes that wait for the lock are tried again, then without waiting.
constexpr int kRetryInterval = 500;
// How long the end of the program waits for the locks to write what still waits, for all three
// files together.
constexpr int kExitWait = 10000;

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

    mainFile.object = &mainSettings;
    mainFile.path = configDir + "/" + kMainFile;
    mainFile.defaults = &RVKSettings::_createDefault;
    ccFile.object = &ccProfiles;
    ccFile.path = configDir + "/" + kCcProfilesFile;
    ccFile.defaults = &RVKSettings::_createDefaultCCM;
    deffFile.object = &deffMatch;
    deffFile.path = configDir + "/" + kDeffMatchFile;
    deffFile.defaults = &RVKSettings::_createDefaultDeffMatch;

    // "RuRuvor.ini" takes every Set; the other two are written only with their defaults.
    waitUntil = QDeadlineTimer(kLockWait);
    _open(mainFile);
    if (mainFile.found == RVKSettingsFile::State::Usable)
        _validate();
    if (!mainFile.kept)
        _sayIfUnwritable(mainFile.path);
    _open(ccFile);
    _open(deffFile);
    waitUntil = QDeadlineTimer(QDeadlineTimer::Forever);
}

RVKSettings::~RVKSettings()
{
    exiting = true;
    waitUntil = QDeadlineTimer(kExitWait);
    for (File* file : {&mainFile, &ccFile, &deffFile}) {
        if (!file->due || file->kept)
            continue;
        const RVKSettingsFile::Write written = _write(*file, kExitWait);
        if (written.outcome == RVKSettingsFile::Write::Outcome::Waiting)
            qWarning().noquote() << QStringLiteral("Settings file %1 cannot be written (%2); the changes made to it "
                                                   "in this run are lost.")
                                        .arg(QDir::toNativeSeparators(file->path), written.why);
    }
    delete mainSettings;
    delete ccProfiles;
    delete deffMatch;
}

void RVKSettings::_open(File& file)
{
    // QSettings reads the file as the object is made: only one it may read.
    file.found = RVKSettingsFile::state(file.path);
    if (file.found == RVKSettingsFile::State::Usable) {
        *file.object = settingsOver(file.path);
    } else {
        *file.object = settingsInMemory();
        setAll(**file.object, (this->*file.defaults)());
    }
    file.due = true;
    _write(file, kLockWait);
}

void RVKSettings::_change(File& file, const QVector<RVKSettingsText::Change>& changes)
{
    if (inMemory(*file.object))
        setAll(**file.object, changes);
    if (file.kept)
        return;
    file.waiting += changes;
    file.due = true;
    _write(file, kLockWait);
}

RVKSettingsFile::Write RVKSettings::_write(File& file, int lockWait)
{
    if (!waitUntil.isForever())
        lockWait = int(qMin<qint64>(lockWait, waitUntil.remainingTime()));
    // A look first, without the lock: a file that cannot be used is left as it is, and one that
    // is fine as it is needs no write (nor a writable folder).
    int error = 0;
    const RVKSettingsFile::State before = RVKSettingsFile::state(file.path, &error);
    file.found = before;
    QString leftAlone = whyLeftAlone(file.path, before, error);
    const bool nothingToWrite = before == RVKSettingsFile::State::Usable && file.waiting.isEmpty();
    RVKSettingsFile::Write written;
    QString unwritable;
    if (leftAlone.isEmpty() && !nothingToWrite) {
        written = RVKSettingsFile::write(file.path, lockWait, [&](QByteArray& text) {
            return _compose(file, text, leftAlone, unwritable);
        });
    }
    if (written.outcome == RVKSettingsFile::Write::Outcome::Waiting) {
        if (!exiting) {
            _toMemory(file, false);
            _retryLater();
        }
        return written;
    }
    if (written.outcome == RVKSettingsFile::Write::Outcome::Failed) {
        // Not even kept aside: the user's file stays, unread.
        if (before == RVKSettingsFile::State::Unusable) {
            leftAlone = QStringLiteral("has no usable contents and cannot be kept aside");
            warnLeftAsItIs(file.path, leftAlone);
        } else {
            unwritable = written.why;
        }
    }
    if (!leftAlone.isEmpty() || !unwritable.isEmpty()) {
        if (!unwritable.isEmpty())
            _sayUnwritable(file.path, unwritable);
        file.kept = true;
        file.due = false;
        if (!exiting)
            _toMemory(file, !leftAlone.isEmpty());
        file.waiting.clear();
        return written;
    }
    file.waiting.clear();
    file.due = false;
    // Written after all (the DefMatch table at a later binding): a new failure is said again.
    unwritableSaid.removeAll(file.path);
    if (!exiting)
        _attach(file);
    return written;
}

bool RVKSettings::_compose(File& file, QByteArray& text, QString& leftAlone, QString& unwritable)
{
    QByteArray current;
    int error = 0;
    file.found = RVKSettingsFile::state(file.path, &error, &current);
    leftAlone = whyLeftAlone(file.path, file.found, error);
    if (!leftAlone.isEmpty())
        return false;
    if (file.found == RVKSettingsFile::State::Unusable
        && !resetAside(file.path, QStringLiteral("has no usable contents"))) {
        leftAlone = QStringLiteral("cannot be kept aside");
        return false;
    }
    if (file.found != RVKSettingsFile::State::Usable) {
        if (RVKSettingsText::withChanges(QByteArray(), (this->*file.defaults)() + file.waiting, text)
            && RVKSettingsFile::isUsable(text))
            return true;
        unwritable = QStringLiteral("it would have no usable contents once written");
        return false;
    }
    if (RVKSettingsText::withChanges(current, file.waiting, text) && RVKSettingsFile::isUsable(text))
        return text != current;
    // The changes do not fit the user's lines (one that runs to the end of the file would take
    // them in, or the file would outgrow the size bound): the file written anew, as QSettings
    // writes it, with every key QSettings reads of it.
    const std::unique_ptr<QSettings> reader(settingsOver(file.path));
    QVector<RVKSettingsText::Change> read;
    for (const QString& key : reader->allKeys())
        read.append({key, reader->value(key)});
    QStringList left;
    if (!RVKSettingsText::anew(read, file.waiting, text, left) || !RVKSettingsFile::isUsable(text)) {
        // The file stays as it is, and its keys are read from it.
        unwritable = text.size() > RVKSettingsFile::kMaxSize ? QStringLiteral("it would grow over 1 MiB")
                                                             : QStringLiteral("its keys would not read back as they are");
        return false;
    }
    if (left.isEmpty())
        return true;
    // Keys that no program can read by name are not written anew: the user's file is kept.
    const QString kept = keepAside(file.path);
    if (kept.isEmpty()) {
        unwritable = QStringLiteral("it cannot be kept aside to be written anew");
        return false;
    }
    qWarning().noquote() << QStringLiteral("Settings file %1 cannot take the change in its own lines; it is written "
                                           "anew without its keys \"%2\", which no program can read by name. The "
                                           "old file is kept as %3.")
                                .arg(QDir::toNativeSeparators(file.path), left.join(QStringLiteral("\", \"")),
                                     QDir::toNativeSeparators(kept));
    file.found = RVKSettingsFile::State::Missing;
    return true;
}

void RVKSettings::_retryLater()
{
    if (retryPending || !QCoreApplication::instance())
        return;
    retryPending = true;
    QTimer::singleShot(kRetryInterval, [this] {
        retryPending = false;
        for (File* file : {&mainFile, &ccFile, &deffFile}) {
            if (file->due && !file->kept)
                _write(*file, 0);
        }
    });
}

void RVKSettings::_attach(File& file)
{
    QSettings*& settings = *file.object;
    if (inMemory(settings)) {
        delete settings;
        settings = settingsOver(file.path);
    } else {
        RVKSettingsFile::reread(*settings);
    }
}

void RVKSettings::_toMemory(File& file, bool withDefaults)
{
    QSettings*& settings = *file.object;
    // The values of the file as it was read, where it is still there to read. A file that is
    // gone (or is to be kept aside) is what its write would make of it, its defaults, and nothing
    // of the file the user removed.
    const bool fromFile = !withDefaults && file.found == RVKSettingsFile::State::Usable;
    if (inMemory(settings) && fromFile)
        return;
    QSettings* const memory = settingsInMemory();
    if (fromFile) {
        const QStringList keys = settings->allKeys();
        for (const QString& key : keys)
            memory->setValue(key, settings->value(key));
    } else {
        setAll(*memory, (this->*file.defaults)());
    }
    setAll(*memory, file.waiting);
    delete settings;
    settings = memory;
}

void RVKSettings::_sayUnwritable(const QString& path, const QString& why)
{
    if (unwritableSaid.contains(path))
        return;
    unwritableSaid << path;
    // The DefMatch table is looked at again at each camera binding, and written then if it can be.
    const QString fate = path == deffFile.path
        ? QStringLiteral("its defaults are used until a camera opened later can write it")
        : QStringLiteral("changes to it last only until the program ends");
    qWarning().noquote() << QStringLiteral("Settings file %1 cannot be written (%2); %3.")
                                .arg(QDir::toNativeSeparators(path), why, fate);
}

void RVKSettings::_sayIfUnwritable(const QString& path)
{
    if (const int error = RVKSettingsFile::writeError(path))
        _sayUnwritable(path, qt_error_string(error));
}

QVariant RVKSettings::Get(const QString& group, const QString& key, const QVariant& defaultValue) const
{
    mainSettings->beginGroup(group);
    QVariant value = mainSettings->value(key, defaultValue);
    mainSettings->endGroup();
    return value;
}

void RVKSettings::Set(const QString& group, const QString& key, const QVariant& value)
{
    _change(mainFile, {{RVKSettingsText::normalizedKey(group + "/" + key), value}});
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

QString RVKSettings::DeffMatchFile() const
{
    return deffFile.path;
}

bool RVKSettings::RestoreDeffMatchIfMissing()
{
    const RVKSettingsFile::State state = RVKSettingsFile::state(deffFile.path);
    const bool overFile = !inMemory(deffMatch);
    // One left as it is was said so; it is looked at again without a word until it changes.
    if (!overFile && (state == RVKSettingsFile::State::NotRegular || state == RVKSettingsFile::State::Unreadable))
        return false;
    if (state == RVKSettingsFile::State::Usable) {
        if (!overFile) {
            deffFile.kept = false;
            deffFile.due = false;
            deffFile.waiting.clear();
            _attach(deffFile);
        }
        return false;
    }
    // Missing, without usable contents, or no longer a file to read: checked and written as at
    // start, also after an earlier binding could not write it.
    deffFile.kept = false;
    deffFile.due = true;
    _write(deffFile, kLockWait);
    // A table kept aside was said so already.
    return state == RVKSettingsFile::State::Missing && !inMemory(deffMatch) && QFileInfo::exists(deffFile.path);
}

QVector<RVKSettingsText::Change> RVKSettings::_createDefault() const
{
    QVector<RVKSettingsText::Change> defaults = {
        {"MainWindow/OffsetX", 0}, {"MainWindow/OffsetY", 0}, {"MainWindow/Width", 800}, {"MainWindow/Height", 600}};
    for (const char* key : kValidatedKeys)
        defaults.append({QStringLiteral("%1/%2").arg(kDirectoryGroup, key), docDir});
    defaults.append({QStringLiteral("%1/fileAccessFileDir").arg(kDirectoryGroup), docDir});
    // Filled in where another program wrote the file first.
    for (RVKSettingsText::Change& change : defaults)
        change.onlyIfMissing = true;
    return defaults;
}

QVector<RVKSettingsText::Change> RVKSettings::_createDefaultCCM() const
{
    QVector<RVKSettingsText::Change> defaults;
    for (const bool weighted : {false, true}) {
        const QString group = weighted ? "Profile SRGB Weighted" : "Profile SRGB";
        for (int i = 0; i < int(kCcPatches.size()); ++i) {
            const CcPatch& patch = kCcPatches[size_t(i)];
            defaults.append({group + QString::asprintf("/%02d", i),
                             QStringList{patch.colour, weighted ? patch.weight : "1"}, true});
        }
    }
    return defaults;
}

QVector<RVKSettingsText::Change> RVKSettings::_createDefaultDeffMatch() const
{
    QVector<RVKSettingsText::Change> defaults;
    for (int i = 0; i < int(kDefMatch.size()); ++i) {
        const DefMatchPattern& p = kDefMatch[size_t(i)];
        const QString group = QString::asprintf("DefMatch%02d/", i);
        defaults.append({group + "a", maskRow("....."), true});
        defaults.append({group + "b", maskRow(p.b), true});
        defaults.append({group + "c", maskRow(p.c), true});
        defaults.append({group + "d", maskRow(p.d), true});
        defaults.append({group + "e", maskRow("....."), true});
        defaults.append({group + "f", p.type, true});
    }
    return defaults;
}

void RVKSettings::_validate()
{
    const QString resetValues[] = {docDir, docDir, docDir, dpcDir, shadingDir};
    QVector<RVKSettingsText::Change> resets;
    for (size_t i = 0; i < kValidatedKeys.size(); ++i) {
        const QString key = QStringLiteral("%1/%2").arg(kDirectoryGroup, kValidatedKeys[i]);
        if (!_isKeyValid(kValidatedKeys[i], mainSettings->value(key, QVariant())))
            resets.append({key, resetValues[i]});
    }
    if (!resets.isEmpty())
        _change(mainFile, resets);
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
