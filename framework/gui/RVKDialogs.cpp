/*
 * Each method passes its arguments unchanged to the matching static QMessageBox or QFileDialog
 * call and returns that call's result, so the default shows the standard modal dialogs. A subclass
 * overrides these methods to answer without opening any window.
 */
#include "RVKDialogs.h"

RVKDialogs::~RVKDialogs() = default;

QMessageBox::StandardButton RVKDialogs::information(QWidget* parent, const QString& title,
                                                    const QString& text)
{
    // information and critical offer only an Ok button; question uses the buttons and default
    // button the caller passes.
    return QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton RVKDialogs::critical(QWidget* parent, const QString& title,
                                                 const QString& text)
{
    return QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton RVKDialogs::question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QStringList RVKDialogs::getOpenFileNames(QWidget* parent, const QString& caption,
                                         const QString& dir, const QString& filter)
{
    // The file and directory calls return an empty list or string when the user cancels.
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString RVKDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString RVKDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString RVKDialogs::getExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& dir, QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}
