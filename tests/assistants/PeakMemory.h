#pragma once
// How much the resident memory of the test process rose at its peak while a piece of a test
// ran: a file refused from its header leaves it where it was, a decoded huge image does not.
// Linux only (/proc/self).

#include <QFile>
#include <QtGlobal>

#include <malloc.h>

class PeakMemory
{
public:
    // Starts measuring: the peak is set back to the memory resident now. Memory freed before
    // goes back to the system first, so that what is measured cannot hide in it.
    PeakMemory()
    {
        malloc_trim(0);
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        start = kibibytes("VmRSS:");
    }

    // Bytes by which the peak rose above the start.
    qint64 growth() const { return qMax<qint64>(0, kibibytes("VmHWM:") - start) * 1024; }

private:
    static qint64 kibibytes(const char* field)
    {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith(field))
                return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }

    qint64 start = 0;
};
