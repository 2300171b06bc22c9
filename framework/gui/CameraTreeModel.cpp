/*
 * Builds and maintains a three-level Qt tree model of CameraTreeItem nodes (transport layer,
 * interface, camera) from camera records keyed by field name. Init rebuilds everything inside a
 * model reset, while the OnCamera slots change it one row at a time inside begin/end insert or
 * remove calls, so attached views stay in step. Column n of any item shows that item's value for
 * headerKeys[n]. Branches hold only their label and one or two keys, and leaves hold the whole
 * record. The leaves hash must change together with the tree: each leaf created is inserted, and
 * each leaf removed is taken out before it is deleted.
 */
#include "CameraTreeModel.h"

#include "CameraTreeItem.h"

#include <QHash>

namespace {
// Key of column 0. Branches store their name under it, and leaves store the label built by
// AddDisplayedId. headerData gives this column no text.
const QString kDisplay = QStringLiteral("Detected cameras");
const QString kExtendedId = QStringLiteral("Extended ID");
const QString kCameraName = QStringLiteral("Camera Name");
const QString kTransportLayer = QStringLiteral("Transport Layer");
const QString kTlPath = QStringLiteral("TL Path");
const QString kInterface = QStringLiteral("Interface");
const QString kFullAccess = QStringLiteral("Full Access");

// A layer branch holds only its label and TL Path, so its other cells are empty and its tooltip
// lists TL Path alone. The caller appends it to the root.
CameraTreeItem* newTransportLayerBranch(const CameraTreeModel::Record& info, CameraTreeItem* root)
{
    CameraTreeModel::Record data;
    data.insert(kDisplay, info.value(kTransportLayer).toString());
    data.insert(kTlPath, info.value(kTlPath).toString());
    return new CameraTreeItem(data, root);
}

// The name is stored twice so that the Interface column and the tooltip show it as well as the
// label.
CameraTreeItem* newInterfaceBranch(const CameraTreeModel::Record& info, CameraTreeItem* tl)
{
    const QString name = info.value(kInterface).toString();
    CameraTreeModel::Record data;
    data.insert(kDisplay, name);
    data.insert(kInterface, name);
    return new CameraTreeItem(data, tl);
}
}  // namespace

// The order of headerKeys is the column order: data and headerData read column n from key n.
CameraTreeModel::CameraTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      headerKeys({kDisplay, kCameraName, QStringLiteral("Camera ID"), QStringLiteral("Serial No."),
                  kFullAccess, kExtendedId, kInterface, kTlPath})
{
}

CameraTreeModel::~CameraTreeModel()
{
    // Items own their children, so this frees the whole tree; it is null before the first Init.
    delete rootItem;
}

CameraTreeItem* CameraTreeModel::itemOf(const QModelIndex& index)
{
    // Every index this model makes carries its CameraTreeItem as the internal pointer; an invalid
    // index yields null.
    return static_cast<CameraTreeItem*>(index.internalPointer());
}

QModelIndex CameraTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    // Top-level rows are the root's children. With no root (before Init) no index exists.
    CameraTreeItem* parentItem = parent.isValid() ? itemOf(parent) : rootItem;
    if (!parentItem)
        return QModelIndex();
    CameraTreeItem* child = parentItem->GetChild(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CameraTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || !itemOf(index))
        return QModelIndex();
    CameraTreeItem* parentItem = itemOf(index)->ParentItem();
    // The root itself has no index, so transport layers report the invalid index as their parent.
    if (!parentItem || parentItem == rootItem)
        return QModelIndex();
    return createIndex(parentItem->GetRow(), 0, parentItem);
}

int CameraTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as Qt tree views expect.
    if (parent.column() > 0)
        return 0;
    if (parent.isValid())
        return itemOf(parent) ? itemOf(parent)->ChildCount() : 0;
    return rootItem ? rootItem->ChildCount() : 0;
}

int CameraTreeModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return itemOf(parent) ? itemOf(parent)->ColumnCount() : 0;
    return rootItem ? rootItem->ColumnCount() : 0;
}

QVariant CameraTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !itemOf(index))
        return QVariant();
    const CameraTreeItem* item = itemOf(index);
    if (role == Qt::DisplayRole) {
        if (index.column() < 0 || index.column() >= headerKeys.size())
            return QVariant();
        return item->GetData(headerKeys.at(index.column()));
    }
    if (role == Qt::ToolTipRole) {
        // Rich text: the camera's own texts are escaped so that a name cannot inject markup.
        QString tip;
        // Starts at 1 to leave out the label. Keys the item lacks give null and are skipped, so an
        // interface branch named A yields just "<B>Interface</B>: A<BR>".
        for (int i = 1; i < headerKeys.size(); ++i) {
            const QVariant value = item->GetData(headerKeys.at(i));
            if (value.isNull())
                continue;
            tip += QStringLiteral("<B>%1</B>: %2<BR>")
                       .arg(headerKeys.at(i).toHtmlEscaped(), value.toString().toHtmlEscaped());
        }
        return tip;
    }
    return QVariant();
}

bool CameraTreeModel::setData(const QModelIndex& index, const QVariant&, int)
{
    return index.isValid();
}

QVariant CameraTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Section 0, the label column, gets no header text.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 1 &&
        section < headerKeys.size())
        return headerKeys.at(section);
    return QVariant();
}

Qt::ItemFlags CameraTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    const CameraTreeItem* item = itemOf(index);
    if (!item)
        return result;
    // A childless item is a camera: it is selectable, but enabled only when its record's Full
    // Access is true (a missing key reads as false). Branches are enabled but never selectable, so
    // a selection holds cameras only.
    if (item->ChildCount() == 0) {
        result |= Qt::ItemIsSelectable;
        result.setFlag(Qt::ItemIsEnabled, item->GetData(kFullAccess).toBool());
    } else {
        result |= Qt::ItemIsEnabled;
        result &= ~Qt::ItemIsSelectable;
    }
    return result & ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
}

void CameraTreeModel::Init(const QVector<Record>& list)
{
    // The old tree is deleted inside the reset, after views have been told to drop every index
    // into it.
    beginResetModel();
    delete rootItem;
    Record rootData;
    rootData.insert(kDisplay, QVariant());
    rootItem = new CameraTreeItem(rootData, nullptr);

    // Cleared because its pointers went into the tree just deleted.
    leaves.clear();
    QHash<QString, CameraTreeItem*> transportLayers;
    QHash<QString, CameraTreeItem*> interfaces;
    for (const Record& record : list) {
        const QString extendedId = record.value(kExtendedId).toString();
        // A second record with the same extended ID is skipped; the first one wins.
        if (leaves.contains(extendedId))
            continue;
        const QString tlName = record.value(kTransportLayer).toString();
        CameraTreeItem* tl = transportLayers.value(tlName);
        if (!tl) {
            tl = newTransportLayerBranch(record, rootItem);
            rootItem->AppendChild(tl);
            transportLayers.insert(tlName, tl);
        }
        // Interface and layer name together, so an interface A under layers X and Y gives keys
        // "A.X" and "A.Y" and two separate branches.
        const QString interfaceKey =
            QStringLiteral("%1.%2").arg(record.value(kInterface).toString(), tlName);
        CameraTreeItem* itf = interfaces.value(interfaceKey);
        if (!itf) {
            itf = newInterfaceBranch(record, tl);
            tl->AppendChild(itf);
            interfaces.insert(interfaceKey, itf);
        }
        auto* leaf = new CameraTreeItem(AddDisplayedId(record), itf);
        itf->AppendChild(leaf);
        leaves.insert(extendedId, leaf);
    }
    endResetModel();
}

QString CameraTreeModel::GetCameraExtId(const QModelIndex& index) const
{
    const CameraTreeItem* item = itemOf(index);
    // Branches have no Extended ID key, so they yield an empty string.
    return index.isValid() && item ? item->GetData(kExtendedId).toString() : QString();
}

QString CameraTreeModel::GetCameraName(const QModelIndex& index) const
{
    const CameraTreeItem* item = itemOf(index);
    return index.isValid() && item ? item->GetData(kCameraName).toString() : QString();
}

CameraTreeModel::Record CameraTreeModel::AddDisplayedId(const Record& info)
{
    // Example: Model Name M, Serial No. 123 and Camera ID 7 give the label "M-123(7)".
    Record result = info;
    // One multi-argument arg: a "%1" inside a model name must not be filled by the next value.
    result.insert(kDisplay, QStringLiteral("%1-%2(%3)")
                                .arg(info.value(QStringLiteral("Model Name")).toString(),
                                     info.value(QStringLiteral("Serial No.")).toString(),
                                     info.value(QStringLiteral("Camera ID")).toString()));
    return result;
}

QModelIndex CameraTreeModel::GetBranchIndex(CameraTreeItem* parent, const QString& name) const
{
    if (!parent)
        return QModelIndex();
    // Linear search of the direct children by label; the first match wins, and the index is in
    // column 0.
    for (int row = 0; row < parent->ChildCount(); ++row) {
        CameraTreeItem* child = parent->GetChild(row);
        if (child->GetData(kDisplay).toString() == name)
            return createIndex(row, 0, child);
    }
    return QModelIndex();
}

QModelIndex CameraTreeModel::IndexOfCamera(const QString& extendedId) const
{
    return FindCamera(Record{{kExtendedId, extendedId}});
}

QModelIndex CameraTreeModel::FindCamera(const Record& info) const
{
    // Only the extended ID is looked at; the other fields of info are ignored.
    CameraTreeItem* leaf = rootItem ? leaves.value(info.value(kExtendedId).toString()) : nullptr;
    return leaf ? createIndex(leaf->GetRow(), 0, leaf) : QModelIndex();
}

void CameraTreeModel::OnCameraAdded(QVariantMap cameraInfo)
{
    const QString extendedId = cameraInfo.value(kExtendedId).toString();
    // Ignored before Init, and for a camera that already has a leaf.
    if (!rootItem || leaves.contains(extendedId))
        return;
    QModelIndex tlIndex = GetBranchIndex(rootItem, cameraInfo.value(kTransportLayer).toString());
    QModelIndex itfIndex;
    // A new layer has no interfaces yet, so the interface search is skipped and itfIndex stays
    // invalid.
    if (!tlIndex.isValid()) {
        const int row = rootItem->ChildCount();
        // Each insert is announced with the row it will take, the current child count, before the
        // append, and is closed after it.
        beginInsertRows(QModelIndex(), row, row);
        CameraTreeItem* tl = newTransportLayerBranch(cameraInfo, rootItem);
        rootItem->AppendChild(tl);
        endInsertRows();
        tlIndex = createIndex(row, 0, tl);
    } else {
        itfIndex = GetBranchIndex(itemOf(tlIndex), cameraInfo.value(kInterface).toString());
    }
    CameraTreeItem* tl = itemOf(tlIndex);
    if (!itfIndex.isValid()) {
        const int row = tl->ChildCount();
        beginInsertRows(tlIndex, row, row);
        CameraTreeItem* itf = newInterfaceBranch(cameraInfo, tl);
        tl->AppendChild(itf);
        endInsertRows();
        itfIndex = createIndex(row, 0, itf);
    }
    CameraTreeItem* itf = itemOf(itfIndex);
    const int row = itf->ChildCount();
    beginInsertRows(itfIndex, row, row);
    auto* leaf = new CameraTreeItem(AddDisplayedId(cameraInfo), itf);
    itf->AppendChild(leaf);
    // Registered before endInsertRows, so a slot reacting to the insert can already find the
    // camera.
    leaves.insert(extendedId, leaf);
    endInsertRows();
}

void CameraTreeModel::OnCameraRemoved(QVariantMap cameraInfo)
{
    const QModelIndex leafIndex = FindCamera(cameraInfo);
    if (!leafIndex.isValid())
        return;
    CameraTreeItem* leaf = itemOf(leafIndex);
    CameraTreeItem* itf = leaf->ParentItem();
    // Taken while the leaf is still linked, since parent() walks up through the items.
    const QModelIndex itfIndex = parent(leafIndex);

    beginRemoveRows(itfIndex, leafIndex.row(), leafIndex.row());
    itf->RemoveCameraItem(cameraInfo);
    leaves.remove(cameraInfo.value(kExtendedId).toString());
    endRemoveRows();
    // Deleted only after endRemoveRows, once views hold no index to it.
    delete leaf;
    // An interface left without cameras is removed, and then its layer if that empties too. No
    // empty branch stays, which keeps the flags rule that childless items are cameras.
    if (itf->ChildCount() > 0 || itf == rootItem)
        return;

    CameraTreeItem* tl = itf->ParentItem();
    // Computed before itf is deleted, because parent() reads itf's parent pointer.
    const QModelIndex tlIndex = parent(itfIndex);
    const int itfRow = itfIndex.row();
    beginRemoveRows(tlIndex, itfRow, itfRow);
    tl->RemoveChild(itfRow);
    endRemoveRows();
    delete itf;
    if (tl->ChildCount() > 0 || tl == rootItem)
        return;

    // Read before the removal shifts the rows.
    const int tlRow = tl->GetRow();
    beginRemoveRows(QModelIndex(), tlRow, tlRow);
    rootItem->RemoveChild(tlRow);
    endRemoveRows();
    delete tl;
}

void CameraTreeModel::OnCameraAccessChanged(QVariantMap cameraInfo)
{
    const QModelIndex leafIndex = FindCamera(cameraInfo);
    if (!leafIndex.isValid())
        return;
    // SetData only replaces a key the leaf already holds. The change affects both the item's flags
    // and its tooltip.
    itemOf(leafIndex)->SetData(kFullAccess, cameraInfo.value(kFullAccess));
    // An empty role list tells views that every role of the cell may have changed.
    emit dataChanged(leafIndex, leafIndex, {});
}
