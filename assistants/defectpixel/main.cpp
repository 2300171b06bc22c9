/*
 * Starts the assistant through the shared runner with its window title, build tag and main-window
 * factory.
 */
#include "AssistantStart.h"
#include "buildtag.h"
#include "mainwindow.h"

int main(int argc, char* argv[])
{
    return runAssistant(argc, argv,
                        QStringLiteral("Corvane Rovik Defect Pixel Correction Assistant"),
                        QStringLiteral(ROVIK_BUILD_TAG), [] { return std::make_unique<MainWindow>(); });
}
