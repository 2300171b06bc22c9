// The camera discovery panel on the simulated cameras: start-up, refresh, the compatible
// filter, plug events, open and close requests, and shutdown while tasks run.
#include "ShellTestSupport.h"
#include "../../assistants/PoolGate.h"

#include "camerafamilies.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ShellTest;

// Each test drives a standalone discovery panel against a freshly reset simulator.
class CameraDiscoveryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraDiscoveryWidget> panel;

    // A panel shown and listed, with every plugged-in camera's record.
    bool startPanel()
    {
        panel = std::make_unique<CameraDiscoveryWidget>();
        panel->resize(400, 400);
        panel->show();
        // True once the panel's first listing has finished within kWaitMs.
        return QTest::qWaitFor([this] { return listReady(panel.get()); }, kWaitMs);
    }

    QPushButton* button(const char* name) { return part<QPushButton>(panel.get(), name); }
    QCheckBox* checkBox(const char* name) { return part<QCheckBox>(panel.get(), name); }
    // Page 0 of the button stack holds the list controls, and page 1 is shown while a camera is
    // open.
    int page() { return part<QStackedWidget>(panel.get(), "buttonStack")->currentIndex(); }

    // Returns the first record that passes the refresh filter with only compatible models wanted,
    // or an empty map if none does.
    CameraInfoMap firstCompatible()
    {
        for (const CameraInfoMap& info : records(panel.get())) {
            if (PassesRefreshFilter(info, true))
                return info;
        }
        return {};
    }

private slots:
    void init() { KstSim::Reset(); }
    void cleanup()
    {
        panel.reset();
        KstSim::Reset();
    }

    // The rows show that a family match is case-sensitive, anchored at both ends of the model name
    // and does not allow a leading blank.
    void familiesMatchModelNames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("family");
        QTest::newRow("HX") << "HX-25M" << "Halvard HX";
        QTest::newRow("HXL with continuation") << "HXL-120C-GE" << "Halvard HXL";
        QTest::newRow("HR") << "HR120-C" << "Halvard HR";
        QTest::newRow("HRS") << "HRS-12" << "Halvard HRS";
        QTest::newRow("HV") << "HV-12M" << "Halvard HV";
        QTest::newRow("HVX") << "HVX20" << "Halvard HVX";
        QTest::newRow("HT without colour") << "HT-500" << "Halvard HT";
        QTest::newRow("HT colour") << "HT-500C" << "Halvard HT";
        QTest::newRow("HQ") << "HQ12-34" << "Halvard HQ";
        QTest::newRow("HZ") << "HZ-100" << "Halvard HZ";
        QTest::newRow("HP") << "HP200M" << "Halvard HP";
        QTest::newRow("HM") << "HM-50" << "Halvard HM";
        QTest::newRow("case matters") << "hx-25M" << "";
        QTest::newRow("anchored at the end") << "HX-25MX" << "";
        QTest::newRow("anchored at the start") << "XHX-25M" << "";
        QTest::newRow("blank before") << " HX-25M" << "";
        QTest::newRow("other maker") << "CT-900X" << "";
        QTest::newRow("empty") << "" << "";
    }
    void familiesMatchModelNames()
    {
        QFETCH(QString, model);
        QFETCH(QString, family);
        // Preset to a non-empty value, so the empty-family rows prove that a failed match clears
        // the output.
        QString found = "stale";
        // The function returns whether the model matched and writes the family name into its
        // second argument.
        QCOMPARE(IsCameraModelCompatible(model, found), !family.isEmpty());
        QCOMPARE(found, family);
    }

    void everyFamilyIsListed()
    {
        // The family count is pinned, so adding a family means changing this number along with the
        // data rows.
        QCOMPARE(Rovik::kCameraFamilyCount, 11);
    }

    void filters_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("refreshFiltered");
        QTest::addColumn<bool>("refreshAll");
        QTest::addColumn<bool>("plugFiltered");
        // A record holding only an extended id. Each row adds a model name to it, except "no
        // model" and "empty record".
        const QVariantMap id{{"Extended ID", "x"}};
        const auto with = [&id](const QVariant& model) {
            QVariantMap info = id;
            info.insert("Model Name", model);
            return info;
        };
        QTest::newRow("compatible") << with("HX-25M") << true << true << true;
        // A refresh trims the blanks and matches, but the plug filter does not trim and rejects
        // the name.
        QTest::newRow("blanks around") << with("  HX-25M ") << true << true << false;
        QTest::newRow("incompatible") << with("CT-900X") << false << true << false;
        QTest::newRow("empty model") << with("") << false << true << false;
        QTest::newRow("blank model") << with("   ") << false << true << false;
        QTest::newRow("no model") << id << false << true << false;
        // An empty record fails even the unfiltered refresh test, while the unfiltered plug test
        // below passes every record.
        QTest::newRow("empty record") << QVariantMap() << false << false << false;
    }
    void filters()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, refreshFiltered);
        QFETCH(bool, refreshAll);
        QFETCH(bool, plugFiltered);
        QCOMPARE(PassesRefreshFilter(info, true), refreshFiltered);
        QCOMPARE(PassesRefreshFilter(info, false), refreshAll);
        QCOMPARE(PassesPlugFilter(info, true), plugFiltered);
        QVERIFY(PassesPlugFilter(info, false));
    }

    void startupAndFirstRefresh()
    {
        // Built without waiting, so the state before the first listing can be checked.
        panel = std::make_unique<CameraDiscoveryWidget>();
        QSignalSpy ready(panel.get(), &CameraDiscoveryWidget::KstSystemReady);
        QSignalSpy available(panel.get(), &CameraDiscoveryWidget::ApiControllerAvailable);
        QLabel* label = part<QLabel>(panel.get(), "lblRefreshInfo");
        QCOMPARE(label->text(), QString("Refresh in progress..."));
        QVERIFY(!label->isHidden());
        // A wait cursor is set application-wide while the panel starts.
        QVERIFY(QGuiApplication::overrideCursor());
        QVERIFY(checkBox("chkCompatibleOnly")->isChecked());
        QVERIFY(checkBox("chkAutoRefresh")->isChecked());
        QCOMPARE(page(), 0);
        QVERIFY(!button("btnOpenSelected")->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(available.count(), 1);
        // The signal carries a shared_ptr to the controller, and it must not be null.
        QVERIFY(available.at(0).at(0).value<std::shared_ptr<ApiController>>());
        QVERIFY(!QGuiApplication::overrideCursor());

        const QVector<CameraInfoMap> all = records(panel.get());
        const QStringList compatible = idsPassing(all, true);
        QVERIFY2(!compatible.isEmpty(), "the simulated cameras include supported models");
        // The simulated cameras include at least one model that matches no family, so the filter
        // has something to drop.
        QVERIFY2(compatible.size() < all.size(), "and one that matches no family");
        QCOMPARE(sorted(leafIds(panel.get())), sorted(compatible));
        QVERIFY(label->isHidden());
        // The first top-level row comes out expanded.
        QVERIFY(tree(panel.get())->isExpanded(model(panel.get())->index(0, 0)));
        // A camera another application holds is listed, but disabled.
        bool someDisabled = false;
        for (const CameraInfoMap& info : all) {
            const QModelIndex leaf = findLeaf(panel.get(), info.value("Extended ID").toString());
            if (!leaf.isValid())
                continue;
            const bool enabled = model(panel.get())->flags(leaf) & Qt::ItemIsEnabled;
            // A leaf is enabled exactly when its record grants full access.
            QCOMPARE(enabled, info.value("Full Access").toBool());
            someDisabled |= !enabled;
        }
        QVERIFY(someDisabled);
    }

    void compatibleFilterFollowsTheBox()
    {
        QVERIFY(startPanel());
        const QVector<CameraInfoMap> all = records(panel.get());
        checkBox("chkCompatibleOnly")->setChecked(false);
        // Toggling the box starts a fresh listing, which is awaited before the tree is compared.
        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);
        QCOMPARE(sorted(leafIds(panel.get())), sorted(idsPassing(all, false)));
        checkBox("chkCompatibleOnly")->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);
        QCOMPARE(sorted(leafIds(panel.get())), sorted(idsPassing(all, true)));
    }

    void blanksInModelNames()
    {
        // A refresh trims them before the compatible test; a plug-in event does not.
        KstSim::CameraDescription description;
        description.id = "DEV_BLANKS_1";
        // A simulated camera whose model name has blanks on both sides.
        description.modelXml = R"(<CameraModel vendor="Halvard Imaging" model=" HX-25M " transport="GEV"/>)";
        QVERIFY(KstSim::AddCamera(description));
        // And one whose model name is blanks only: listed only while the filter is off.
        description.id = "DEV_NOMODEL_1";
        description.modelXml = R"(<CameraModel vendor="Halvard Imaging" model="  " transport="GEV"/>)";
        QVERIFY(KstSim::AddCamera(description));
        QVERIFY(startPanel());
        QString blanksId, noModelId;
        for (const CameraInfoMap& info : records(panel.get())) {
            if (info.value("Camera ID") == "DEV_BLANKS_1") {
                QCOMPARE(info.value("Model Name").toString(), QString(" HX-25M "));
                blanksId = info.value("Extended ID").toString();
            } else if (info.value("Camera ID") == "DEV_NOMODEL_1") {
                QCOMPARE(info.value("Model Name").toString(), QString("  "));
                noModelId = info.value("Extended ID").toString();
            }
        }
        // The refresh trimmed the blanks, so the padded model is listed, while the blanks-only
        // model is not.
        QVERIFY(findLeaf(panel.get(), blanksId).isValid());
        QVERIFY(!noModelId.isEmpty());
        QVERIFY(!findLeaf(panel.get(), noModelId).isValid());

        // The marker is unplugged after the padded camera. The test relies on plug reports being
        // handled in order, so once the marker's leaf is gone the padded camera's report was
        // handled too.
        const CameraInfoMap marker = firstCompatible();
        const QString markerId = marker.value("Extended ID").toString();
        QVERIFY(KstSim::Unplug("DEV_BLANKS_1"));
        QVERIFY(KstSim::Unplug(simId(marker)));
        QTRY_VERIFY_WITH_TIMEOUT(!findLeaf(panel.get(), markerId).isValid(), kWaitMs);
        QVERIFY(!findLeaf(panel.get(), blanksId).isValid());
        QVERIFY(KstSim::Plug("DEV_BLANKS_1"));
        QVERIFY(KstSim::Plug(simId(marker)));
        QTRY_VERIFY_WITH_TIMEOUT(findLeaf(panel.get(), markerId).isValid(), kWaitMs);
        // The plug report is filtered without trimming, so the padded camera stays out until the
        // next refresh.
        QVERIFY(!findLeaf(panel.get(), blanksId).isValid());

        // With the filter off, a refresh lists both cameras.
        checkBox("chkCompatibleOnly")->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);
        QVERIFY(findLeaf(panel.get(), blanksId).isValid());
        QVERIFY(findLeaf(panel.get(), noModelId).isValid());
    }

    void togglingDuringRefreshStartsNoSecondOne()
    {
        QVERIFY(startPanel());
        const QStringList compatible = idsPassing(records(panel.get()), true);
        QSignalSpy resets(model(panel.get()), &QAbstractItemModel::modelReset);
        // One refresh is started. The filter is toggled while it runs and a second refresh is
        // requested, and neither starts another listing.
        panel->RefreshCameraList();
        checkBox("chkCompatibleOnly")->setChecked(false);
        panel->RefreshCameraList();
        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);
        // A short extra wait gives a wrongly started second refresh time to show up in the reset
        // count.
        QTest::qWait(50);
        QCOMPARE(resets.count(), 2);  // cleared once, filled once
        // The list matches the compatible-only filter the first refresh was launched with.
        QCOMPARE(sorted(leafIds(panel.get())), sorted(compatible));  // the setting it was launched with
    }

    void emptyListSaysSo()
    {
        QVERIFY(startPanel());
        // Every camera is unplugged, and the tree empties through the plug reports alone.
        for (const CameraInfoMap& info : records(panel.get()))
            QVERIFY(KstSim::Unplug(simId(info)));
        QTRY_COMPARE_WITH_TIMEOUT(leafIds(panel.get()), QStringList(), kWaitMs);
        // An explicit refresh makes the label report the empty result. Its text depends on the
        // filter.
        panel->RefreshCameraList();
        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);
        QLabel* label = part<QLabel>(panel.get(), "lblRefreshInfo");
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QString("No compatible cameras found"));
        checkBox("chkCompatibleOnly")->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);
        QCOMPARE(label->text(), QString("No cameras found"));
    }

    // The refresh's label stays until its list is there, whatever plug events arrive meanwhile
    // (a toggle of the filter in that time is ignored, so a label saying the refresh had ended
    // would be a lie the user acts on).
    void aPlugEventDuringARefreshKeepsItsLabel()
    {
        QVERIFY(startPanel());
        const CameraInfoMap camera = firstCompatible();
        QLabel* label = part<QLabel>(panel.get(), "lblRefreshInfo");
        QSignalSpy removed(panel.get(), &CameraDiscoveryWidget::CameraRemoved);
        {
            // The gate holds pool tasks back until the end of this block, so the refresh cannot
            // finish meanwhile.
            PoolGate gate;  // the refresh's task stays pending
            panel->RefreshCameraList();
            QVERIFY(KstSim::Unplug(simId(camera)));
            // The unplug is handled while the refresh is pending, and the label still says the
            // refresh is in progress.
            QVERIFY(removed.wait(kWaitMs));
            QVERIFY(!label->isHidden());
            QCOMPARE(label->text(), REFRESH_IN_PROGRESS_STR);
        }
        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);
        // Once the gate is released, the refresh completes without the unplugged camera.
        QVERIFY(!leafIds(panel.get()).contains(camera.value("Extended ID").toString()));
    }

    void plugEventsChangeTheTree()
    {
        QVERIFY(startPanel());
        const QVector<CameraInfoMap> all = records(panel.get());
        const CameraInfoMap camera = firstCompatible();
        const QString extId = camera.value("Extended ID").toString();
        QSignalSpy removed(panel.get(), &CameraDiscoveryWidget::CameraRemoved);

        QVERIFY(KstSim::Unplug(simId(camera)));
        QTRY_VERIFY_WITH_TIMEOUT(!findLeaf(panel.get(), extId).isValid(), kWaitMs);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), extId);
        // CameraRemoved carries the extended id and then the camera name.
        QCOMPARE(removed.at(0).at(1).toString(), camera.value("Camera Name").toString());

        QVERIFY(KstSim::Plug(simId(camera)));
        QTRY_VERIFY_WITH_TIMEOUT(findLeaf(panel.get(), extId).isValid(), kWaitMs);
        // Plugging the camera back in gives one leaf, not a duplicate.
        QCOMPARE(leafIds(panel.get()).count(extId), 1);

        // With the filter on, a camera of no supported family stays out of the tree.
        for (const CameraInfoMap& info : all) {
            if (PassesRefreshFilter(info, true))
                continue;
            QVERIFY(KstSim::Unplug(simId(info)));
            QVERIFY(KstSim::Unplug(simId(camera)));
            QTRY_VERIFY_WITH_TIMEOUT(!findLeaf(panel.get(), extId).isValid(), kWaitMs);
            QVERIFY(KstSim::Plug(simId(info)));
            QVERIFY(KstSim::Plug(simId(camera)));
            QTRY_VERIFY_WITH_TIMEOUT(findLeaf(panel.get(), extId).isValid(), kWaitMs);
            QVERIFY(!findLeaf(panel.get(), info.value("Extended ID").toString()).isValid());
        }
    }

    // A camera's plug-in report that reaches the panel after a refresh has listed it (it waited in
    // the queue while the refresh read the list): still one row, and none once the camera left.
    void aPlugReportAfterTheRefreshThatListedTheCameraKeepsOneRow()
    {
        QVERIFY(startPanel());
        const CameraInfoMap record = firstCompatible();
        const QString extId = record.value("Extended ID").toString();
        QCOMPARE(leafIds(panel.get()).count(extId), 1);
        KstCPP::CameraPtr camera;
        // The lookup by extended id must return zero for the test to go on.
        QCOMPARE(KstCPP::KstSystem::GetInstance().GetCameraByID(extId.toUtf8().constData(), camera),
                 KstErrorType(0));
        // What the queued report runs once it is delivered.
        panel->GetApiController()->OnCameraListChanged(camera, KstCPP::UpdateTriggerPluggedIn);
        QCOMPARE(leafIds(panel.get()).count(extId), 1);

        QSignalSpy removed(panel.get(), &CameraDiscoveryWidget::CameraRemoved);
        QVERIFY(KstSim::Unplug(simId(record)));
        QVERIFY(removed.wait(kWaitMs));
        // The unplug removes the one row, leaving none.
        QCOMPARE(leafIds(panel.get()).count(extId), 0);
    }

    void openStateEventUpdatesTheLeaf()
    {
        QVERIFY(startPanel());
        const CameraInfoMap camera = firstCompatible();
        const QString extId = camera.value("Extended ID").toString();
        const QModelIndex leaf = findLeaf(panel.get(), extId);
        QVERIFY(model(panel.get())->flags(leaf) & Qt::ItemIsEnabled);
        QSignalSpy changed(model(panel.get()), &QAbstractItemModel::dataChanged);

        // The camera is opened while its access mode reads as none: the fresh record of the
        // open-state report disables the leaf; the report of its close enables it again.
        KstSim::InjectCallFault(simId(camera), KstSim::Call::Access, KstErrorOther,
                                KstSim::Persistent);
        // Opened straight through the controller, not through a panel request.
        KstCPP::CameraPtr sdkCamera = panel->GetApiController()->OpenCamera(extId);
        QVERIFY(sdkCamera);
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, kWaitMs);
        // The open-state report refreshes exactly this leaf, which becomes disabled.
        QCOMPARE(changed.last().at(0).toModelIndex(), leaf);
        QVERIFY(!(model(panel.get())->flags(leaf) & Qt::ItemIsEnabled));
        // The fault is cleared before the close, so the record read then grants access again.
        KstSim::ClearFaults();
        changed.clear();
        sdkCamera->Close();
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, kWaitMs);
        QVERIFY(model(panel.get())->flags(leaf) & Qt::ItemIsEnabled);
    }

    void openAndCloseRequests()
    {
        QVERIFY(startPanel());
        const CameraInfoMap camera = firstCompatible();
        const QString extId = camera.value("Extended ID").toString();
        QSignalSpy opened(panel.get(), &CameraDiscoveryWidget::CameraOpened);
        QSignalSpy closed(panel.get(), &CameraDiscoveryWidget::CameraClosed);

        // Nothing current, or a branch current: no request.
        panel->OnCameraStatusChanged(true);
        // Row 0 at the top level is a branch, not a camera.
        selectLeaf(panel.get(), model(panel.get())->index(0, 0));
        QVERIFY(!button("btnOpenSelected")->isEnabled());
        panel->OnCameraStatusChanged(true);
        doubleClick(panel.get(), model(panel.get())->index(0, 0));
        QCOMPARE(opened.count(), 0);

        selectLeaf(panel.get(), findLeaf(panel.get(), extId));
        QVERIFY(button("btnOpenSelected")->isEnabled());
        button("btnOpenSelected")->click();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), extId);
        // An open request switches to page 1 and disables the tree.
        QCOMPARE(page(), 1);
        QVERIFY(!tree(panel.get())->isEnabled());

        // The close button emits CameraClosed with the id and name, goes back to page 0 and
        // enables the tree again.
        button("btnCloseCamera")->click();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), extId);
        QCOMPARE(closed.at(0).at(1).toString(), camera.value("Camera Name").toString());
        QCOMPARE(page(), 0);
        QVERIFY(tree(panel.get())->isEnabled());

        // After the close, a double-click opens the camera again.
        doubleClick(panel.get(), findLeaf(panel.get(), extId));
        QCOMPARE(opened.count(), 2);
        QCOMPARE(opened.at(1).at(0).toString(), extId);
    }

    void doubleClickOpensTheRowClicked()
    {
        QVERIFY(startPanel());
        QStringList enabled;
        QString held;
        // Collects the listed cameras that can be opened and the last one found that another
        // application holds.
        for (const CameraInfoMap& info : records(panel.get())) {
            const QString id = info.value("Extended ID").toString();
            if (!findLeaf(panel.get(), id).isValid())
                continue;
            if (info.value("Full Access").toBool())
                enabled << id;
            else
                held = id;
        }
        QVERIFY2(enabled.size() >= 2 && !held.isEmpty(),
                 "two cameras to open and one held by another application are listed");
        QSignalSpy opened(panel.get(), &CameraDiscoveryWidget::CameraOpened);

        // A held camera's row, double-clicked while another camera is current: nothing opens.
        selectLeaf(panel.get(), findLeaf(panel.get(), enabled.at(0)));
        // A double-click on the held camera's row opens nothing and does not fall back to the
        // camera that is current.
        doubleClick(panel.get(), findLeaf(panel.get(), held));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(page(), 0);

        // Another camera's row: that camera, not the one current before.
        selectLeaf(panel.get(), findLeaf(panel.get(), enabled.at(0)));
        // The double-clicked row's camera opens, not the one selected before.
        doubleClick(panel.get(), findLeaf(panel.get(), enabled.at(1)));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), enabled.at(1));
    }

    void anyRemovalReturnsToTheList()
    {
        QVERIFY(startPanel());
        const QVector<CameraInfoMap> all = records(panel.get());
        const QStringList ids = idsPassing(all, true);
        QVERIFY(ids.size() >= 2);
        selectLeaf(panel.get(), findLeaf(panel.get(), ids.at(0)));
        // Opens a camera to reach page 1.
        button("btnOpenSelected")->click();
        QCOMPARE(page(), 1);

        QSignalSpy removed(panel.get(), &CameraDiscoveryWidget::CameraRemoved);
        for (const CameraInfoMap& info : all) {
            if (info.value("Extended ID").toString() == ids.at(1))
                QVERIFY(KstSim::Unplug(simId(info)));
        }
        // The removal of a different camera still sends the panel back to its list page, with the
        // tree enabled.
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, kWaitMs);
        QCOMPARE(removed.at(0).at(0).toString(), ids.at(1));
        QCOMPARE(page(), 0);
        QVERIFY(tree(panel.get())->isEnabled());
    }

    // A camera that leaves and comes back (a restart) is current again, unless another camera
    // was chosen meanwhile.
    void theCurrentCameraIsCurrentAgainWhenItReturns()
    {
        QVERIFY(startPanel());
        const CameraInfoMap camera = firstCompatible();
        const QString extId = camera.value("Extended ID").toString();
        const QStringList ids = idsPassing(records(panel.get()), true);
        QVERIFY(ids.size() >= 2);
        // Any other compatible camera, chosen so it differs from the one that leaves.
        const QString other = ids.at(0) == extId ? ids.at(1) : ids.at(0);
        QSignalSpy removed(panel.get(), &CameraDiscoveryWidget::CameraRemoved);
        // Reads the extended id behind the tree's current index.
        const auto current = [this] {
            return model(panel.get())->GetCameraExtId(tree(panel.get())->currentIndex());
        };

        selectLeaf(panel.get(), findLeaf(panel.get(), extId));
        QVERIFY(KstSim::Unplug(simId(camera)));
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, kWaitMs);
        QVERIFY(current() != extId);
        QVERIFY(KstSim::Plug(simId(camera)));
        // The returning camera is made current again, and the open button is enabled for it.
        QTRY_COMPARE_WITH_TIMEOUT(current(), extId, kWaitMs);
        QVERIFY(button("btnOpenSelected")->isEnabled());

        // The user picks another camera while it is away: the choice stays.
        QVERIFY(KstSim::Unplug(simId(camera)));
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 2, kWaitMs);
        // Choosing another camera while the first is away replaces the remembered choice.
        selectLeaf(panel.get(), findLeaf(panel.get(), other));
        QVERIFY(KstSim::Plug(simId(camera)));
        QTRY_VERIFY_WITH_TIMEOUT(findLeaf(panel.get(), extId).isValid(), kWaitMs);
        QCOMPARE(current(), other);
    }

    void autoRefreshOffBeforeReady()
    {
        panel = std::make_unique<CameraDiscoveryWidget>();
        QSignalSpy errors(panel.get(), &CameraDiscoveryWidget::ApiError);
        QSignalSpy resets(model(panel.get()), &QAbstractItemModel::modelReset);
        // Before the controller exists, a refresh click does nothing.
        button("btnRefresh")->click();  // no controller yet: nothing
        QCOMPARE(resets.count(), 0);
        // Unchecking before start-up ends emits one ApiError with this text, yet the listing still
        // completes.
        checkBox("chkAutoRefresh")->setChecked(false);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 QString("Failed to disable the automatic refresh of cameras"));
        QTRY_VERIFY_WITH_TIMEOUT(listReady(panel.get()), kWaitMs);

        // The controller started without automatic discovery: an unplug leaves the tree alone.
        // The probe tells when the unplug has been delivered; had it stayed queued until the
        // switch below, it would reach the controller then and remove the leaf.
        const CameraInfoMap camera = firstCompatible();
        const QString extId = camera.value("Extended ID").toString();
        KstCPP::KstSystem& system = KstCPP::KstSystem::GetInstance();
        // The probe is registered as a second observer. Its count rises when a plug report reaches
        // it.
        const auto probe = std::make_shared<PlugProbe>();
        QCOMPARE(system.RegisterCameraListObserver(probe), KstErrorType(0));
        QVERIFY(KstSim::Unplug(simId(camera)));
        QTRY_VERIFY_WITH_TIMEOUT(probe->count > 0, kWaitMs);
        // The probe is removed before the pending events are flushed, so only the panel's handling
        // of those events is checked.
        QCOMPARE(system.UnregisterCameraListObserver(probe), KstErrorType(0));
        QCoreApplication::processEvents();  // what a wrongly registered controller would have queued
        QVERIFY(findLeaf(panel.get(), extId).isValid());

        // Switching it on later works and reports nothing; the camera's return reaches the panel
        // and finds its leaf still there.
        checkBox("chkAutoRefresh")->setChecked(true);
        QCOMPARE(errors.count(), 1);
        // The controller's CameraAdded marks the report's arrival. The count of one shows the leaf
        // was never removed and is not doubled.
        QSignalSpy added(panel->GetApiController().get(), &ApiController::CameraAdded);
        QVERIFY(KstSim::Plug(simId(camera)));
        QVERIFY(added.wait(kWaitMs));
        QCOMPARE(leafIds(panel.get()).count(extId), 1);
    }

    void switchFailureIsReported()
    {
        QVERIFY(startPanel());
        QSignalSpy errors(panel.get(), &CameraDiscoveryWidget::ApiError);
        // A persistent fault on observer registration makes the switch fail.
        KstSim::InjectCallFault("", KstSim::Call::ObserverRegistration, KstErrorOther,
                                KstSim::Persistent);
        checkBox("chkAutoRefresh")->setChecked(false);
        // At least one error is reported, and the last one carries this text.
        QVERIFY(errors.count() >= 1);
        QCOMPARE(errors.last().at(0).toString(),
                 QString("Failed to disable the automatic refresh of cameras"));
    }

    void destroyedWhileTasksRun()
    {
        // During start-up, and during a refresh: the tasks are waited for, nothing crashes,
        // and a new panel starts the camera system again.
        panel = std::make_unique<CameraDiscoveryWidget>();
        // Destroyed during start-up.
        panel.reset();
        QVERIFY(startPanel());
        // A weak_ptr observes the controller's lifetime without keeping it alive.
        const std::weak_ptr<ApiController> controller = panel->GetApiController();
        panel->RefreshCameraList();
        panel.reset();
        // The controller is gone as soon as the panel is, even with the refresh task started, and
        // the start-up cursor has been removed.
        QVERIFY(controller.expired());  // gone with the panel, on this thread, not with the task
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(startPanel());
        // A new panel starts the camera system again and lists cameras.
        QVERIFY(!leafIds(panel.get()).isEmpty());
    }
};

QTEST_MAIN(CameraDiscoveryTest)
#include "tst_cameradiscovery.moc"
