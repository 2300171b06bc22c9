/*
 * A tree node holding one record of named fields and a list of child nodes that it owns and
 * deletes in its destructor. Children are looked up by their "Extended ID" field, and a node finds
 * its row by searching its parent's list.
 */
#include "CameraTreeItem.h"

namespace {
const QString kExtendedId = QStringLiteral("Extended ID");
}

CameraTreeItem::CameraTreeItem(const Record& data, CameraTreeItem* parent)
    : itemData(data), parent(parent)
{
}

CameraTreeItem::~CameraTreeItem()
{
    qDeleteAll(children);
}

void CameraTreeItem::AppendChild(CameraTreeItem* child)
{
    children.append(child);
}

void CameraTreeItem::RemoveChild(int row)
{
    // Here and in RemoveCameraItem, the child only leaves the list and is not deleted, so whoever
    // removes it must delete it.
    if (row >= 0 && row < children.size())
        children.removeAt(row);
}

int CameraTreeItem::GetChildRow(const Record& info) const
{
    const QString id = info.value(kExtendedId).toString();
    for (int row = 0; row < children.size(); ++row) {
        if (children.at(row)->GetData(kExtendedId).toString() == id)
            return row;
    }
    // Returns -1 when no child has that ID; with duplicate IDs, the first row is returned.
    return -1;
}

void CameraTreeItem::RemoveCameraItem(const Record& info)
{
    const int row = GetChildRow(info);
    if (row != -1)
        children.removeAt(row);
}

CameraTreeItem* CameraTreeItem::GetChild(int row) const
{
    if (row < 0 || row >= children.size())
        return nullptr;
    return children.at(row);
}

int CameraTreeItem::ChildCount() const
{
    return children.size();
}

int CameraTreeItem::ColumnCount() const
{
    return itemData.size();
}

QVariant CameraTreeItem::GetData(const QString& key) const
{
    return itemData.value(key);
}

void CameraTreeItem::SetData(const QString& key, const QVariant& value)
{
    // Only keys already in the record are changed; an unknown key is ignored.
    auto it = itemData.find(key);
    if (it != itemData.end())
        it.value() = value;
}

CameraTreeItem* CameraTreeItem::ParentItem() const
{
    return parent;
}

int CameraTreeItem::GetRow() const
{
    if (!parent)
        return 0;
    return parent->children.indexOf(const_cast<CameraTreeItem*>(this));
}

bool CameraTreeItem::isChecked() const
{
    return checked;
}

void CameraTreeItem::setChecked(bool value)
{
    checked = value;
}
