#pragma once
// Keeps every thread of the global pool busy until released, so that a task started meanwhile
// stays pending however long the test takes to reach its next step: blocking tasks that merely
// sleep run out on a loaded machine. Waiting for such a pending task does not hang, as
// QFuture::waitForFinished runs a task still pending on the waiting thread.

#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

class PoolGate {
public:
    PoolGate()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        blocking = pool->maxThreadCount();
        for (int i = 0; i < blocking; ++i) {
            QtConcurrent::run(pool, [this] {
                QMutexLocker lock(&mutex);
                while (closed)
                    changed.wait(&mutex);
                --blocking;
                changed.wakeAll();
            });
        }
    }
    // Opens, and waits for its own blocking tasks only, which refer to it.
    ~PoolGate()
    {
        release();
        QMutexLocker lock(&mutex);
        while (blocking > 0)
            changed.wait(&mutex);
    }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

    void release()
    {
        QMutexLocker lock(&mutex);
        closed = false;
        changed.wakeAll();
    }

private:
    QMutex mutex;
    QWaitCondition changed;
    bool closed = true;
    int blocking = 0;
};
