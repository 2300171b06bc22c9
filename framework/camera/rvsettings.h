#pragma once

#include "rvsettingsfile.h"
#include "rvsettingstext.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSettings;

// The suite's settings store: the settings folder with "RuRuvor.ini", "ccprofiles.ini" and
// "deffmatch.ini", and the documents folder with its subfolders. One instance per process,
// created on first use; missing files get their defaults, stored folders are validated. The files
// are read and written in UTF-8. A file QSettings cannot read safely (RVKSettingsFile) is moved
// aside under a new name and reset to its defaults, with one warning line naming both, at
// start-up, before each Set of "RuRuvor.ini" and before the DefMatch table is read. A file that
// cannot be used at all (no regular file, or not readable) is left as it is, and its settings
// object keeps the defaults in memory for the run, with one warning line (at start-up, before a
// Set, or before the DefMatch table is read). A file the store is to write but cannot gets one
// warning line too; its changes last for the run.
//
// The settings objects only read, every key as QSettings' reading of the whole file finds it
// (RVKSettingsFile::reread). The store writes each file itself, whole or not at all
// (RVKSettingsFile::write), changing only the lines of the keys it sets (RVKSettingsText). A file
// whose lines cannot take a change is written anew, as QSettings writes a file, with every key
// QSettings reads of it; one that also holds keys QSettings cannot look up is moved aside first,
// with one warning line naming them. A change that another program's lock keeps out of the file
// waits in memory, where Get finds it, and is written once the lock is free, at the latest when
// the program ends.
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
    // The path of "deffmatch.ini", also while `deffMatch` keeps the table in memory.
    QString DeffMatchFile() const;

    RVKSettings(const RVKSettings&) = delete;
    RVKSettings& operator=(const RVKSettings&) = delete;

private:
    // One of the store's three files beside its settings object.
    struct File
    {
        QSettings** object = nullptr;
        QString path;
        // The defaults a missing file gets.
        QVector<RVKSettingsText::Change> (RVKSettings::*defaults)() const = nullptr;
        // Changes not in the file yet: another program held its lock. The object keeps them in
        // memory until they are written.
        QVector<RVKSettingsText::Change> waiting;
        // A write is due: the changes above, or the defaults of a missing file.
        bool due = false;
        // In memory for the run: the file cannot be used or written.
        bool kept = false;
        // What the last look at the file found.
        RVKSettingsFile::State found = RVKSettingsFile::State::Missing;
    };

    RVKSettings();
    ~RVKSettings();

    // Makes the file's object and writes what the file lacks: the defaults of a missing file, in
    // place of one that QSettings cannot read safely (kept aside) too.
    void _open(File& file);
    // Gives keys of the file new values: written at once, or kept in memory (see File).
    void _change(File& file, const QVector<RVKSettingsText::Change>& changes);
    // The one write of each file: the file as it is then, with the defaults where it has none and
    // the waiting changes. Written: the object reads the file again. Another program's lock: the
    // object keeps the values in memory and the write is tried again later. Cannot be written or
    // used: one warning, and the object keeps the values in memory for the run.
    RVKSettingsFile::Write _write(File& file, int lockWait);
    // What `_write` writes, made under the file's lock; false when there is nothing to write.
    // A file without usable contents is kept aside and written afresh; one whose lines cannot take
    // the changes is written anew from its keys, or left as it is when that would outgrow the size
    // bound.
    bool _compose(File& file, QByteArray& text, QString& leftAlone, QString& unwritable);
    void _retryLater();
    // The object over the file again, which it reads as it is now.
    void _attach(File& file);
    // An object in memory with the values of the file's object and its waiting changes in its
    // place; with the defaults instead when the file is left as it is, or is not there to read
    // (nothing of a file removed since it was read).
    void _toMemory(File& file, bool withDefaults);
    // One warning line for the file at `path` that the store is to write but cannot, and why;
    // once for each file.
    void _sayUnwritable(const QString& path, const QString& why);
    // The same at start-up for "RuRuvor.ini", which no Set may have written yet.
    void _sayIfUnwritable(const QString& path);
    // The default contents of each file.
    QVector<RVKSettingsText::Change> _createDefault() const;
    QVector<RVKSettingsText::Change> _createDefaultCCM() const;
    QVector<RVKSettingsText::Change> _createDefaultDeffMatch() const;
    // Resets the stored folders that are no longer usable.
    void _validate();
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
    File mainFile;
    File ccFile;
    File deffFile;
    // The files said to be unwritable, each once.
    QStringList unwritableSaid;
    bool retryPending = false;
    // While the store starts and ends: the time its writes wait for locks, for all files together.
    QDeadlineTimer waitUntil{QDeadlineTimer::Forever};
    // The program ends: what still waits is written now or lost.
    bool exiting = false;
};
