#include "fileaccessdialogs.h"

#include <QMenu>

FileAccessDialogs::~FileAccessDialogs() = default;

QMessageBox::StandardButton FileAccessDialogs::information(QWidget* parent, const QString& title,
                                                           const QString& text)
{
    return QMessageBox::information(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton FileAccessDialogs::warning(QWidget* parent, const QString& title,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons)
{
    return QMessageBox::warning(parent, title, text, buttons, QMessageBox::NoButton);
}

QStringList FileAccessDialogs::getOpenFileNames(QWidget* parent, const QString& caption,
                                                const QString& dir)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir);
}

QString FileAccessDialogs::getOpenFileName(QWidget* parent, const QString& caption,
                                           const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString FileAccessDialogs::getSaveFileName(QWidget* parent, const QString& caption,
                                           const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString FileAccessDialogs::getExistingDirectory(QWidget* parent, const QString& caption,
                                                const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

void FileAccessDialogs::popupMenu(QMenu* menu, const QPoint& globalPos)
{
    menu->exec(globalPos);
}
