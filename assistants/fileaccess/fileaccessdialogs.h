#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QPoint;
class QWidget;

// The message boxes, file dialogs and the context menu of the file access panel, behind one
// small seam so that tests can answer them without blocking. The default implementation shows
// the standard Qt dialogs.
class FileAccessDialogs
{
public:
    virtual ~FileAccessDialogs();

    virtual QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                                    const QString& text);
    virtual QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons);
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption,
                                         const QString& dir);
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter);
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter);
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& dir);
    // Shows the menu at `globalPos` until the user picks an action or leaves it; the picked
    // action is triggered.
    virtual void popupMenu(QMenu* menu, const QPoint& globalPos);
};
