#pragma once

#include <QStyledItemDelegate>

// Paints the camera table's cells: the hovered row gets a fill (never the selected row), and
// column 0 of a camera in the selected camera's group gets a thin marker bar at its left edge.
class GroupMatchDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The group-match flag of a row, stored on its first cell.
    static constexpr int GroupMatchRole = Qt::UserRole + 1;

    // hoveredRow points at the window's hovered row (-1 for none); it may be null.
    GroupMatchDelegate(QObject* parent, const int* hoveredRow);
    ~GroupMatchDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const int* hoveredRow;
};
