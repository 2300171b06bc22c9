/*
 * Starts the NUC assistant: sets the fusion style and the application's name, organization and
 * version, then shows the main window and runs the event loop until it quits.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QStyleFactory>

#ifndef ROVIK_NUC_BUILD_TAG
// Builds that define no tag get "0".
#define ROVIK_NUC_BUILD_TAG "0"
#endif

int main(int argc, char* argv[])
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication app(argc, argv);

    const QString version =
        QStringLiteral("%1.%2.%3.%4").arg(1).arg(0).arg(0).arg(QStringLiteral(ROVIK_NUC_BUILD_TAG));
    QApplication::setApplicationName(QStringLiteral("Corvane Rovik NUC Correction Assistant"));
    QApplication::setOrganizationName(QStringLiteral("Corvane Technologies"));
    QApplication::setOrganizationDomain(QStringLiteral("corvane-technologies.example"));
    QApplication::setApplicationVersion(version);

    MainWindow window;
    window.setDefaultWindowTitle(QApplication::applicationName());
    window.show();
    return app.exec();
}
