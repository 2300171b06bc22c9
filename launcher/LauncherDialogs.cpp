/*
 * Implements both dialog calls by passing parent, title and text to QMessageBox's static
 * functions, which block until the box is closed.
 */
#include "LauncherDialogs.h"

#include <QMessageBox>

LauncherDialogs::~LauncherDialogs() = default;

void LauncherDialogs::critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void LauncherDialogs::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}
