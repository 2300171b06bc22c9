/*
 * Hands runAssistant the window title, a second string and a factory that creates the MainWindow.
 */
#include "AssistantStart.h"
#include "mainwindow.h"

int main(int argc, char* argv[])
{
    return runAssistant(argc, argv, QStringLiteral("Corvane Rovik File Access Assistant"),
                        QStringLiteral("2142e15"), [] { return std::make_unique<MainWindow>(); });
}
