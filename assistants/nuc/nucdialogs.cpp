/*
 * Implements the dialog seam by forwarding each call unchanged to the matching static QMessageBox
 * or QFileDialog function, so tests can substitute their own answers.
 */
#include "nucdialogs.h"

NUCDialogs::~NUCDialogs() = default;

QMessageBox::StandardButton NUCDialogs::information(QWidget* parent, const QString& title,
                                                    const QString& text)
{
    // Offers only an Ok button; the returned value is the button the user pressed.
    return QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton NUCDialogs::critical(QWidget* parent, const QString& title,
                                                 const QString& text)
{
    // Like information, this offers only Ok.
    return QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton NUCDialogs::question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    // Unlike information and critical, the caller picks the buttons and the default button.
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QStringList NUCDialogs::getOpenFileNames(QWidget* parent, const QString& caption,
                                         const QString& dir, const QString& filter)
{
    // Returns an empty list when the dialog is cancelled.
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString NUCDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString NUCDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    // Returns an empty string on cancel, as getOpenFileName does.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString NUCDialogs::getExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& dir, QFileDialog::Options options)
{
    // Only this file dialog passes options on.
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}
