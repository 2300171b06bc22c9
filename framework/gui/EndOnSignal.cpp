#include "EndOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {{SIGINT, SIGTERM, SIGHUP}};

// The pipe from the handler to the event loop: a handler may do little more than write to it.
int pipeEnds[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const int saved = errno;
    const char number = char(signalNumber);
    // A full pipe already holds a signal that ends the program.
    if (::write(pipeEnds[1], &number, 1) < 0) {
    }
    errno = saved;
}

} // namespace

EndOnSignal::EndOnSignal(std::function<void()> endAction, QObject* parent)
    : QObject(parent), end(std::move(endAction))
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &EndOnSignal::handle);
    for (const int signalNumber : kSignals) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // The handler runs once: a second signal has the default action and ends the program.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

EndOnSignal::~EndOnSignal()
{
    if (!notifier)
        return;
    for (const int signalNumber : kSignals) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == onSignal)
            ::signal(signalNumber, SIG_DFL);
    }
    delete notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void EndOnSignal::handle()
{
    char numbers[16];
    while (::read(pipeEnds[0], numbers, sizeof numbers) > 0) {
    }
    // After the first signal every handler has its default again: the others end the program
    // at once, as a second signal of the same kind does.
    for (const int signalNumber : kSignals) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == onSignal)
            ::signal(signalNumber, SIG_DFL);
    }
    if (end)
        end();
    else
        QCoreApplication::quit();
}
