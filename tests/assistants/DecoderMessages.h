#pragma once
// What an image decoder says while a piece of a test runs, kept instead of shown: the lines it
// writes on the error output itself (libpng's errors) and the messages it gives Qt's logging
// (libpng's warnings), which a program without a handler of its own writes there too. Both go
// back where they went at the end. Linux only.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

class DecoderMessages
{
public:
    DecoderMessages() : previous(qInstallMessageHandler(&DecoderMessages::take))
    {
        said().clear();
        std::fflush(stderr);
        if (file.open()) {
            saved = ::dup(STDERR_FILENO);
            if (saved >= 0)
                ::dup2(file.handle(), STDERR_FILENO);
        }
    }

    ~DecoderMessages() { stop(); }
    DecoderMessages(const DecoderMessages&) = delete;
    DecoderMessages& operator=(const DecoderMessages&) = delete;

    // The lines said up to now; the error output goes back where it went before.
    QStringList lines()
    {
        stop();
        QStringList all = said();
        file.seek(0);
        const QString written = QString::fromLocal8Bit(file.readAll());
        all += written.split('\n', Qt::SkipEmptyParts);
        return all;
    }

private:
    static QStringList& said()
    {
        static QStringList messages;
        return messages;
    }

    static void take(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        said() += message;
    }

    void stop()
    {
        if (stopped)
            return;
        stopped = true;
        qInstallMessageHandler(previous);
        if (saved >= 0) {
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
            saved = -1;
        }
    }

    QTemporaryFile file;
    QtMessageHandler previous;
    int saved = -1;
    bool stopped = false;
};
