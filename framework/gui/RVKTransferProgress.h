#pragma once

#include <QString>

class QProgressDialog;
class QWidget;

// The window-modal progress dialog of a tool panel's camera file transfers: no context help and
// no cancel button, 0 to 100 percent, created reset and hidden (it shows itself once a value is
// set after `minimumDurationMs`).
QProgressDialog* RVKCreateTransferProgressDialog(QWidget* parent, const QString& title,
                                                 const QString& label, int minimumDurationMs);
