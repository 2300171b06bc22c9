#include "AssistantStart.h"
#include "mainwindow.h"

int main(int argc, char* argv[])
{
    return runAssistant(argc, argv,
                        QStringLiteral("Corvane Rovik Defect Pixel Correction Assistant"),
                        QStringLiteral("f59f2ff"), [] { return std::make_unique<MainWindow>(); });
}
