#pragma once
// Helpers shared by the shell tests: waiting for the camera list and finding cameras in it,
// through the simulated camera SDK.
#include "ApiController.h"
#include "CameraDiscoveryWidget.h"
#include "CameraTreeModel.h"
#include "../../WaitBound.h"

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <memory>

namespace ShellTest {

// The notification thread and the refresh task may wait long on a loaded machine.
constexpr int kWaitMs = WaitBound::kMs;

// Counts the plug events the camera system delivers while it is registered. The notification
// thread hands each event to every observer registered at that time, one after the other, so
// once the probe has one, any other registered observer has had it too.
class PlugProbe : public KstCPP::ICameraListObserver {
public:
    void CameraListChanged(KstCPP::CameraPtr, KstCPP::UpdateTriggerType) override { ++count; }
    std::atomic<int> count{0};
};

template <typename T>
T* part(QWidget* panel, const char* name)
{
    return panel->findChild<T*>(QLatin1String(name));
}

inline QTreeView* tree(QWidget* panel)
{
    return part<QTreeView>(panel, "treeView");
}

inline CameraTreeModel* model(QWidget* panel)
{
    return qobject_cast<CameraTreeModel*>(tree(panel)->model());
}

// The camera system is up and no refresh is running.
inline bool listReady(CameraDiscoveryWidget* panel)
{
    QLabel* label = part<QLabel>(panel, "lblRefreshInfo");
    return panel->GetApiController() &&
           (label->isHidden() || label->text() != REFRESH_IN_PROGRESS_STR);
}

// Extended IDs of the camera leaves, sorted (the tree groups them; tests compare sets).
inline QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

// Extended IDs of the camera leaves, in row order.
inline QStringList leafIds(QWidget* panel, const QModelIndex& parent = QModelIndex())
{
    CameraTreeModel* m = model(panel);
    QStringList ids;
    for (int row = 0; row < m->rowCount(parent); ++row) {
        const QModelIndex index = m->index(row, 0, parent);
        if (m->hasChildren(index))
            ids += leafIds(panel, index);
        else if (parent.isValid())
            ids << m->GetCameraExtId(index);
    }
    return ids;
}

inline QModelIndex findLeaf(QWidget* panel, const QString& extId,
                            const QModelIndex& parent = QModelIndex())
{
    CameraTreeModel* m = model(panel);
    for (int row = 0; row < m->rowCount(parent); ++row) {
        const QModelIndex index = m->index(row, 0, parent);
        if (m->hasChildren(index)) {
            const QModelIndex found = findLeaf(panel, extId, index);
            if (found.isValid())
                return found;
        } else if (parent.isValid() && m->GetCameraExtId(index) == extId) {
            return index;
        }
    }
    return QModelIndex();
}

// Every plugged-in camera's record, in the camera system's order, read the way a refresh does.
inline QVector<CameraInfoMap> records(CameraDiscoveryWidget* panel)
{
    QVector<CameraInfoMap> result;
    const std::shared_ptr<ApiController> controller = panel->GetApiController();
    for (const KstCPP::CameraPtr& camera : controller->UpdateCamerasList()) {
        const CameraInfoMap info = controller->GetCameraInfo(camera);
        if (!info.isEmpty())
            result << info;
    }
    return result;
}

inline QStringList idsPassing(const QVector<CameraInfoMap>& list, bool compatibleOnly)
{
    QStringList ids;
    for (const CameraInfoMap& info : list) {
        if (PassesRefreshFilter(info, compatibleOnly))
            ids << info.value("Extended ID").toString();
    }
    return ids;
}

// The plain ID that the simulated SDK knows a listed camera by.
inline std::string simId(const CameraInfoMap& info)
{
    return info.value("Camera ID").toString().toStdString();
}

inline void selectLeaf(QWidget* panel, const QModelIndex& leaf)
{
    tree(panel)->setCurrentIndex(leaf);
}

inline void doubleClick(QWidget* panel, const QModelIndex& index)
{
    QTreeView* view = tree(panel);
    const QPoint at = view->visualRect(index).center();
    // A click first, as a real double-click starts with one.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The "&View" menu's entry of that text, as the user finds it; null when there is none.
inline QAction* viewEntry(QMainWindow& window, const QString& text)
{
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu() && menu->text() == QLatin1String("&View"))
            for (QAction* entry : menu->menu()->actions())
                if (entry->text() == text)
                    return entry;
    return nullptr;
}

// The entry of this text in the window's menu, the one a right click on a dock's title bar opens.
inline QAction* windowMenuEntry(QMainWindow& window, const QString& text)
{
    const std::unique_ptr<QMenu> menu(window.createPopupMenu());
    if (menu) {
        for (QAction* entry : menu->actions())
            if (entry->text() == text)
                return entry;
    }
    return nullptr;
}

// Triggering the toggle twice flips the dock's visibility and back, the check mark following it.
inline bool togglesDock(QAction* toggle, QDockWidget* dock)
{
    const bool shown = dock->isVisible();
    if (!toggle->isEnabled() || toggle->isChecked() != shown)
        return false;
    toggle->trigger();
    const bool flipped = dock->isVisible() != shown && toggle->isChecked() != shown;
    toggle->trigger();
    return flipped && dock->isVisible() == shown && toggle->isChecked() == shown;
}

}  // namespace ShellTest
