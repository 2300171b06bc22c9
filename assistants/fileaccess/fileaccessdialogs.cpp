/*
 * Default panel dialogs: a plain Qt warning box that chooses its own default button, and a menu
 * run at a screen position until it closes.
 */
#include "fileaccessdialogs.h"

#include <QMenu>

QMessageBox::StandardButton FileAccessDialogs::warning(QWidget* parent, const QString& title,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons)
{
    return QMessageBox::warning(parent, title, text, buttons, QMessageBox::NoButton);
}

void FileAccessDialogs::popupMenu(QMenu* menu, const QPoint& globalPos)
{
    menu->exec(globalPos);
}
