#include "mainwindow.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char* argv[])
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication app(argc, argv);

    const QString version =
        QStringLiteral("%1.%2.%3.%4").arg(1).arg(0).arg(0).arg(QStringLiteral("f59f2ff"));
    QApplication::setApplicationName(
        QStringLiteral("Corvane Rovik Defect Pixel Correction Assistant"));
    QApplication::setOrganizationName(QStringLiteral("Corvane Technologies"));
    QApplication::setOrganizationDomain(QStringLiteral("corvane-technologies.example"));
    QApplication::setApplicationVersion(version);

    MainWindow window;
    window.setDefaultWindowTitle(QApplication::applicationName());
    window.show();
    return app.exec();
}
