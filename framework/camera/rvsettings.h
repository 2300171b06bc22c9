#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QSettings;

// The suite's settings store: the settings folder with "RuRuvor.ini", "ccprofiles.ini" and
// "deffmatch.ini", and the documents folder with its subfolders. One instance per process,
// created on first use; missing files get their defaults, stored folders are validated. The files
// are read and written in UTF-8. A file QSettings cannot read safely (RVKSettingsFile) is moved
// aside under a new name and reset to its defaults, with one warning line naming both, at
// start-up, before each Set of "RuRuvor.ini" and before the DefMatch table is read; so is a
// "RuRuvor.ini" that the store's write would leave so (QSettings writes some characters as longer
// escapes). A file that cannot be used at all (no regular file, or not readable) is left as it
// is, and its settings object keeps the defaults in memory for the run, with one warning line (at
// start-up, before a Set, or before the DefMatch table is read). A file the store is to write
// but cannot gets one warning line too; its changes last for the run.
//
// Group "Directory" of "RuRuvor.ini" lives at the top level of the file, beside the defaults;
// validation, Get and Set all address that same place on every run.
class RVKSettings
{
public:
    static RVKSettings* getInstance();

    QVariant Get(const QString& group, const QString& key, const QVariant& defaultValue) const;
    void Set(const QString& group, const QString& key, const QVariant& value);

    // A tool's last-used folder, kept under `key` in group "Directory" (empty when none).
    QString Folder(const QString& key) const;
    // Makes the folder of `path` the tool's `folder`, stored under `key` when it changed.
    void RememberFolderOf(const QString& path, const QString& key, QString& folder);
    // Writes the default DefMatch table again when "deffmatch.ini" was removed since it was
    // written or last read, as at start-up; true when it did and the file is there again.
    bool RestoreDeffMatchIfMissing();

    RVKSettings(const RVKSettings&) = delete;
    RVKSettings& operator=(const RVKSettings&) = delete;

private:
    RVKSettings();
    ~RVKSettings();

    // Makes `settings` over `path`; true when the file is there with usable contents, which
    // `contents` then gets. A file without them is moved aside first, so that it gets its
    // defaults like a missing one; a file that cannot be used (nor moved aside) is left as it
    // is, with the values in memory.
    bool _open(QSettings*& settings, const QString& path, QByteArray* contents = nullptr);
    // For "RuRuvor.ini" before its object writes `changes` into it: a file changed on disk since
    // into one without usable contents is reset first.
    void _checkBeforeWriting(const QVariantMap& changes);
    // For "RuRuvor.ini" read as `contents`: a file the write of `changes` may take over the size
    // bound is tried on a copy first. One it would leave unusable is kept aside and reset
    // (false); where the trial cannot run, the values stay in memory.
    bool _tryBeforeWriting(const QByteArray& contents, const QVariantMap& changes);
    // Puts the defaults of "RuRuvor.ini" in the place of a file that was moved aside (or, when
    // not `keptAside`, is left as it is, the values in memory).
    void _resetMain(bool keptAside);
    // Every write of a settings object goes between these two, so that QSettings never writes
    // by itself (it waits for its lock without a limit). Before the object is given its new
    // values: a file that cannot be written now (permissions, its folder, its lock) gets one
    // warning and the object goes to memory with its values. After: the object writes, and one
    // whose write failed goes to memory likewise.
    void _beginWrite(QSettings*& settings);
    void _commit(QSettings*& settings);
    // One warning line for the file at `path` that the store is to write but cannot, and why;
    // once for each file.
    void _sayUnwritable(const QString& path, const QString& why);
    // The same at start-up for "RuRuvor.ini", which no Set may have written yet.
    void _sayIfUnwritable(const QString& path);
    // Puts an empty object in memory in the place of `settings`, for a file that is left as it
    // is; the caller writes the defaults into it.
    void _detach(QSettings*& settings);
    // Puts an object in memory with the values of `settings` in its place, for a file that
    // cannot be written.
    void _toMemory(QSettings*& settings);
    void _createDefault();
    void _createDefaultCCM();
    void _createDefaultDeffMatch();
    // Resets the stored folders that are no longer usable; `contents` is the file as read.
    void _validate(const QByteArray& contents);
    bool _isKeyValid(const QString& key, const QVariant& value) const;
    bool _validateDir(const QString& dir) const;

    QSettings* mainSettings = nullptr;
    QSettings* ccProfiles = nullptr;

public:
    // The DefMatch pattern table; read by the defect pixel assistant, owned by the store.
    QSettings* deffMatch = nullptr;

private:
    QString docDir;
    QString imagesDir;
    QString logsDir;
    QString configDir;
    QString dpcDir;
    QString shadingDir;
    QString fileAccessDir;
    // Kept apart from the object, which may be in memory: the file is checked at each binding.
    QString deffMatchPath;
    // A second name of the file the write between _beginWrite and _commit replaces, so that a
    // write that went wrong can be undone; empty when there is none.
    QString beforeWrite;
    // Whether that write makes the file.
    bool writesNewFile = false;
    // The files said to be unwritable, each once.
    QStringList unwritableSaid;
};
