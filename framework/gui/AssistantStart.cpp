#include "AssistantStart.h"

#include "BasicMainWindow.h"
#include "EndOnSignal.h"

#include <QApplication>
#include <QStyleFactory>

int runAssistant(int& argc, char** argv, const QString& applicationName, const QString& buildTag,
                 const std::function<std::unique_ptr<BasicMainWindow>()>& createWindow)
{
    // The style is set before the application object exists so that it applies from the start.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication app(argc, argv);

    const QString version = QStringLiteral("%1.%2.%3.%4").arg(1).arg(0).arg(0).arg(buildTag);
    QApplication::setApplicationName(applicationName);
    QApplication::setOrganizationName(QStringLiteral("Corvane Technologies"));
    QApplication::setOrganizationDomain(QStringLiteral("corvane-technologies.example"));
    QApplication::setApplicationVersion(version);

    // Ctrl+C, kill and a terminal's hang-up end the assistant as closing its window does, so
    // that its settings are written on the way out.
    const EndOnSignal ending([] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    const std::unique_ptr<BasicMainWindow> window = createWindow();
    window->setDefaultWindowTitle(QApplication::applicationName());
    window->show();
    return app.exec();
}
