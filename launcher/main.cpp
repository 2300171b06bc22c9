/*
 * Program entry: sets the DPI attributes and the Fusion style, creates the QApplication, and
 * applies the compiled-in style sheet when it can be read. Control then passes to
 * ApplicationController. The process exits with -1 after an error box when init fails.
 */
#include "ApplicationController.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStyleFactory>
#include <QtDebug>

int main(int argc, char* argv[])
{
    // Qt requires these attributes before the QApplication is constructed.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication app(argc, argv);

    // The style sheet lives in the window library's resources.
    Q_INIT_RESOURCE(styles);
    QFile styleSheet(QStringLiteral(":/styles/style.qss"));
    // An unreadable sheet only logs a warning; startup continues with the plain style.
    if (styleSheet.open(QIODevice::ReadOnly)) {
        app.setStyleSheet(QString::fromUtf8(styleSheet.readAll().constData()));
        styleSheet.close();
    } else {
        qWarning("Failed to load stylesheet");
    }

    ApplicationController controller;
    if (!controller.init()) {
        QMessageBox::critical(nullptr, QObject::tr("Kestra X initialization failed"),
                              QObject::tr("Failed to initialize the Kestra X system. The launcher will be closed."),
                              QMessageBox::Ok);
        return -1;
    }
    return controller.run();
}
