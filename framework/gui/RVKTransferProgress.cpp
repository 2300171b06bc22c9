/*
 * Builds the window-modal progress dialog of camera file transfers.
 */
#include "RVKTransferProgress.h"

#include <QProgressDialog>

QProgressDialog* RVKCreateTransferProgressDialog(QWidget* parent, const QString& title,
                                                 const QString& label, int minimumDurationMs)
{
    auto* dialog = new QProgressDialog(parent);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setCancelButton(nullptr);
    dialog->setRange(0, 100);
    dialog->setMinimumDuration(minimumDurationMs);
    // cancel() resets and hides the dialog at once, because a new QProgressDialog starts its own
    // show timer and would otherwise appear by itself.
    dialog->cancel();
    return dialog;
}
