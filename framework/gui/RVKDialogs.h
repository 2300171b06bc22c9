#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// The message boxes and file dialogs of a tool panel, behind one small seam so that tests can
// answer them without blocking. The default implementation shows the standard Qt dialogs.
class RVKDialogs
{
public:
    virtual ~RVKDialogs();

    virtual QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                                    const QString& text);
    virtual QMessageBox::StandardButton critical(QWidget* parent, const QString& title,
                                                 const QString& text);
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton);
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption,
                                         const QString& dir, const QString& filter);
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter);
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter);
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& dir, QFileDialog::Options options);
};
