#pragma once
#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

class CameraTreeItem;

// The connected cameras as a three-level tree: transport layer, interface, camera.
class CameraTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using Record = QMap<QString, QVariant>;

    explicit CameraTreeModel(QObject* parent = nullptr);
    ~CameraTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rebuilds the whole tree from a camera list; a camera listed twice gets one leaf.
    void Init(const QVector<Record>& list);

    QString GetCameraExtId(const QModelIndex& index) const;
    // The leaf of the camera with this extended ID; invalid when it is not listed.
    QModelIndex IndexOfCamera(const QString& extendedId) const;
    QString GetCameraName(const QModelIndex& index) const;

    // The leaf label "model-serial(camera ID)" of a record.
    static Record AddDisplayedId(const Record& info);

public slots:
    // A camera that has a leaf already (a refresh listed it before its plug-in report came) keeps
    // that one leaf.
    void OnCameraAdded(QVariantMap cameraInfo);
    void OnCameraRemoved(QVariantMap cameraInfo);
    void OnCameraAccessChanged(QVariantMap cameraInfo);

private:
    QModelIndex GetBranchIndex(CameraTreeItem* parent, const QString& name) const;
    QModelIndex FindCamera(const Record& info) const;
    static CameraTreeItem* itemOf(const QModelIndex& index);

    QStringList headerKeys;
    CameraTreeItem* rootItem = nullptr;
    // Every camera leaf by its extended ID: one leaf per camera, found without walking the tree.
    QHash<QString, CameraTreeItem*> leaves;
};
