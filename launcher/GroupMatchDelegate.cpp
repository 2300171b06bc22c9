/*
 * Paints each cell itself. It adds its own hover fill from the window's hovered-row pointer and
 * the default cell contents. For a row flagged with GroupMatchRole, it also draws a marker bar on
 * the first column.
 */
#include "GroupMatchDelegate.h"

#include <QPainter>

namespace {
const QColor kHoverFill(0x24, 0x34, 0x47);
const QColor kGroupMarker(0x64, 0x74, 0x8b);
constexpr int kGroupMarkerWidth = 3;
}

GroupMatchDelegate::GroupMatchDelegate(QObject* parent, const int* hoveredRow)
    : QStyledItemDelegate(parent), hoveredRow(hoveredRow)
{
}

GroupMatchDelegate::~GroupMatchDelegate() = default;

void GroupMatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The row hover is ours; the style's own hover look would only fight it.
    QStyleOptionViewItem plain(option);
    // Clearing the mouse-over state keeps the style from drawing its own hover over the fill.
    plain.state &= ~QStyle::State_MouseOver;

    // The fill is painted before the default paint, so the cell's text lies on top of it.
    if (hoveredRow && index.row() == *hoveredRow && !(option.state & QStyle::State_Selected))
        painter->fillRect(plain.rect, kHoverFill);

    QStyledItemDelegate::paint(painter, plain, index);

    if (index.column() == 0 && index.data(GroupMatchRole).toBool()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(kGroupMarker);
        const QRect& r = plain.rect;
        // A QRect built from two points includes both corners, so left to left + 2 is exactly 3 px
        // wide.
        painter->drawRect(QRect(QPoint(r.left(), r.top()),
                                QPoint(r.left() + kGroupMarkerWidth - 1, r.bottom())));
        painter->restore();
    }
}
