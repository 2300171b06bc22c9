#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Ends the program from its event loop when it gets SIGINT, SIGTERM or SIGHUP (Ctrl+C, kill, the
// hang-up of its terminal), as closing its window does: what the program does at its end (the
// settings still waiting for another program's lock are written) is done, not cut off. A signal
// the program was started with ignored (nohup) stays ignored; a second signal ends the program at
// once, as the default action does. One object per process.
class EndOnSignal : public QObject
{
    Q_OBJECT

public:
    // `end` runs on the event loop after the first of the signals; by default it quits the loop.
    explicit EndOnSignal(std::function<void()> end = {}, QObject* parent = nullptr);
    ~EndOnSignal() override;
    EndOnSignal(const EndOnSignal&) = delete;
    EndOnSignal& operator=(const EndOnSignal&) = delete;

    // Whether the handlers are in place (a pipe could be made).
    bool active() const { return notifier != nullptr; }

private:
    void handle();

    std::function<void()> end;
    QSocketNotifier* notifier = nullptr;
};
