#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// One row of the camera tree: the root, a transport layer, an interface or a camera. The item
// owns its children; its data is a camera record (or the part of it a branch shows).
class CameraTreeItem {
public:
    using Record = QMap<QString, QVariant>;

    CameraTreeItem(const Record& data, CameraTreeItem* parent);
    ~CameraTreeItem();

    CameraTreeItem(const CameraTreeItem&) = delete;
    CameraTreeItem& operator=(const CameraTreeItem&) = delete;

    void AppendChild(CameraTreeItem* child);
    // Take a child out of the list without destroying it.
    void RemoveChild(int row);
    int GetChildRow(const Record& info) const;
    void RemoveCameraItem(const Record& info);

    CameraTreeItem* GetChild(int row) const;
    int ChildCount() const;
    int ColumnCount() const;
    QVariant GetData(const QString& key) const;
    // Replaces the value of a key the item holds already; other keys are not added.
    void SetData(const QString& key, const QVariant& value);
    CameraTreeItem* ParentItem() const;
    int GetRow() const;

    bool isChecked() const;
    void setChecked(bool checked);

private:
    QList<CameraTreeItem*> children;
    Record itemData;
    CameraTreeItem* parent;
    bool checked = false;
};
