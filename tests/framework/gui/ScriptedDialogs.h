#pragma once
// Test support for tool panels: answers the panel's message boxes and file dialogs from queues,
// so that a test drives the panel without blocking.

#include "RVKDialogs.h"

#include <QQueue>
#include <QStringList>

#include <memory>

// Answers the panel's dialogs from queues; records every message box as "title|text".
// The base is virtual so that a panel's own seam, also an RVKDialogs, can be scripted with these
// answers.
class ScriptedDialogs : public virtual RVKDialogs
{
public:
    struct Log
    {
        QStringList messages;
        QQueue<QStringList> openFiles;
        QQueue<QString> files;       // open-file and save-file dialogs
        QQueue<QString> folders;     // directory dialogs
        QQueue<QMessageBox::StandardButton> answers; // questions; Yes when empty
        QStringList captions;
        QStringList openFilesFilters; // the filter of each multi-file open dialog
    };

    explicit ScriptedDialogs(std::shared_ptr<Log> log) : log(std::move(log)) {}

    QMessageBox::StandardButton information(QWidget*, const QString& title,
                                            const QString& text) override
    {
        log->messages << title + "|" + text;
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton critical(QWidget*, const QString& title,
                                         const QString& text) override
    {
        log->messages << title + "|" + text;
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override
    {
        log->messages << title + "|" + text;
        return log->answers.isEmpty() ? QMessageBox::Yes : log->answers.dequeue();
    }
    QStringList getOpenFileNames(QWidget*, const QString& caption, const QString&,
                                 const QString& filter) override
    {
        log->captions << caption;
        log->openFilesFilters << filter;
        return log->openFiles.isEmpty() ? QStringList() : log->openFiles.dequeue();
    }
    QString getOpenFileName(QWidget*, const QString& caption, const QString&,
                            const QString&) override
    {
        log->captions << caption;
        return log->files.isEmpty() ? QString() : log->files.dequeue();
    }
    QString getSaveFileName(QWidget*, const QString& caption, const QString&,
                            const QString&) override
    {
        log->captions << caption;
        return log->files.isEmpty() ? QString() : log->files.dequeue();
    }
    QString getExistingDirectory(QWidget*, const QString& caption, const QString&,
                                 QFileDialog::Options) override
    {
        log->captions << caption;
        return log->folders.isEmpty() ? QString() : log->folders.dequeue();
    }

private:
    std::shared_ptr<Log> log;
};
