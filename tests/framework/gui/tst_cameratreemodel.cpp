// The camera tree: grouping, row-by-row changes with their announcements, texts and flags.
#include "CameraTreeItem.h"
#include "CameraTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
using Record = CameraTreeModel::Record;

// Builds a full camera record whose IDs, serial, name and TL path all derive from id and tl, so
// different ids give distinct leaves. For example, camera("7", "GEV", "eth0") gives "ext:7",
// "SN7", "Name 7" and "/cti/GEV.cti".
Record camera(const QString& id, const QString& tl, const QString& itf, bool full = true,
              const QString& model = "HX-25M")
{
    return Record{{"Extended ID", "ext:" + id},
                  {"Camera ID", id},
                  {"Model Name", model},
                  {"Camera Name", "Name " + id},
                  {"Serial No.", "SN" + id},
                  {"Interface", itf},
                  {"Transport Layer", tl},
                  {"TL Path", "/cti/" + tl + ".cti"},
                  {"Full Access", full}};
}

QString text(const CameraTreeModel& model, const QModelIndex& index)
{
    // Uses the default display role, which is the label the tree shows.
    return model.data(index).toString();
}

// "tl[itf[cam,cam]]" outline of the tree, to compare shapes in one line.
QString outline(const CameraTreeModel& model, const QModelIndex& parent = QModelIndex())
{
    // Walks the tree depth-first in row order. A transport layer holding one interface with two
    // cameras prints as "GEV[eth0[A,B]]", and siblings are joined by commas.
    QStringList parts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString part = text(model, index);
        // Brackets are added only where children exist, so a leaf and a childless branch print the
        // same way.
        if (model.rowCount(index) > 0)
            part += "[" + outline(model, index) + "]";
        parts << part;
    }
    return parts.join(",");
}
}  // namespace

class CameraTreeModelTest : public QObject {
    Q_OBJECT

private slots:
    void emptyBeforeAndAfterInit()
    {
        // A fresh model has no root yet, so it reports zero columns and ignores camera events
        // until Init runs.
        CameraTreeModel model;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        model.OnCameraAdded(camera("1", "GEV", "eth0"));  // no root yet: nothing
        QCOMPARE(model.rowCount(), 0);
        model.Init({});
        QCOMPARE(model.rowCount(), 0);
        // Even an empty Init creates the root, which gives one column.
        QCOMPARE(model.columnCount(), 1);
    }

    void initGroupsByTransportLayerAndInterface()
    {
        CameraTreeModel model;
        // The tester checks the model's structural consistency throughout the test and fails it on
        // any violation.
        QAbstractItemModelTester tester(&model);
        // A camera listed twice gets one leaf, where it was listed first.
        model.Init({camera("1", "GEV", "eth0"), camera("2", "U3V", "usb"),
                    camera("3", "GEV", "eth0"), camera("4", "GEV", "eth1"),
                    camera("5", "U3V", "eth0"), camera("1", "GEV", "eth0")});
        // Groups keep first-appearance order, so U3V lists usb before eth0. The same interface
        // name under two transport layers stays two separate branches.
        QCOMPARE(outline(model),
                 QString("GEV[eth0[HX-25M-SN1(1),HX-25M-SN3(3)],eth1[HX-25M-SN4(4)]],"
                         "U3V[usb[HX-25M-SN2(2)],eth0[HX-25M-SN5(5)]]"));
        // A branch keeps the data of the record that created it.
        const QModelIndex gev = model.index(0, 0);
        // The transport layer tooltip lists only the TL Path, and the interface tooltip lists only
        // the Interface.
        QCOMPARE(model.data(gev, Qt::ToolTipRole).toString(),
                 QString("<B>TL Path</B>: /cti/GEV.cti<BR>"));
        QCOMPARE(model.data(model.index(0, 0, gev), Qt::ToolTipRole).toString(),
                 QString("<B>Interface</B>: eth0<BR>"));
    }

    void leafTextsToolTipAndIds()
    {
        CameraTreeModel model;
        model.Init({camera("7", "GEV", "eth0")});
        // Leaves sit three levels down: transport layer, then interface, then camera. The label is
        // model-serial(id), so "HX-25M" and "SN7" give "HX-25M-SN7(7)".
        const QModelIndex leaf = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
        QCOMPARE(text(model, leaf), QString("HX-25M-SN7(7)"));
        QCOMPARE(model.GetCameraExtId(leaf), QString("ext:7"));
        QCOMPARE(model.GetCameraName(leaf), QString("Name 7"));
        // An invalid index yields empty strings rather than failing.
        QCOMPARE(model.GetCameraExtId(QModelIndex()), QString());
        QCOMPARE(model.GetCameraName(QModelIndex()), QString());
        // The tooltip keys come out in a fixed order, and Model Name and Transport Layer are left
        // out.
        QCOMPARE(model.data(leaf, Qt::ToolTipRole).toString(),
                 QString("<B>Camera Name</B>: Name 7<BR><B>Camera ID</B>: 7<BR>"
                         "<B>Serial No.</B>: SN7<BR><B>Full Access</B>: true<BR>"
                         "<B>Extended ID</B>: ext:7<BR><B>Interface</B>: eth0<BR>"
                         "<B>TL Path</B>: /cti/GEV.cti<BR>"));
        QVERIFY(!model.data(leaf, Qt::DecorationRole).isValid());
        QVERIFY(!model.data(leaf, Qt::CheckStateRole).isValid());
    }

    void cameraTextsCannotGarbleLabelOrToolTip()
    {
        CameraTreeModel model;
        // The placeholders in the model name check that the label keeps camera text exactly as
        // given, with no argument substitution applied to it.
        Record info = camera("9", "GEV", "eth0", true, "HX-%1-%2");
        info["Camera Name"] = "<b>bold</b> & <img src=x>";
        model.Init({info});
        const QModelIndex leaf = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
        QCOMPARE(text(model, leaf), QString("HX-%1-%2-SN9(9)"));
        const QString tip = model.data(leaf, Qt::ToolTipRole).toString();
        // Markup in camera text is escaped in the tooltip, so it shows as literal text rather than
        // rendering.
        QVERIFY(tip.contains("<B>Camera Name</B>: &lt;b&gt;bold&lt;/b&gt; &amp; &lt;img src=x&gt;<BR>"));
        QVERIFY(!tip.contains("<img"));
    }

    void headerAndFlags()
    {
        CameraTreeModel model;
        model.Init({camera("1", "GEV", "eth0", true), camera("2", "GEV", "eth0", false)});
        // Only sections 1 to 7 of the horizontal header carry key names; section 0, sections past
        // 7 and every vertical section return nothing.
        QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Camera Name"));
        QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QString("TL Path"));
        QVERIFY(!model.headerData(8, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(1, Qt::Vertical).isValid());

        const QModelIndex tl = model.index(0, 0);
        const QModelIndex itf = model.index(0, 0, tl);
        // Branches are enabled but not selectable. A camera with full access is enabled and
        // selectable, while one without it is selectable only.
        QCOMPARE(model.flags(tl), Qt::ItemFlags(Qt::ItemIsEnabled));
        QCOMPARE(model.flags(itf), Qt::ItemFlags(Qt::ItemIsEnabled));
        QCOMPARE(model.flags(model.index(0, 0, itf)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QCOMPARE(model.flags(model.index(1, 0, itf)), Qt::ItemFlags(Qt::ItemIsSelectable));
        QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::NoItemFlags));
        // setData reports success for any valid index, yet the label still reads "GEV" afterwards;
        // an invalid index gets false.
        QVERIFY(model.setData(tl, "x"));
        QVERIFY(!model.setData(QModelIndex(), "x"));
        QCOMPARE(text(model, tl), QString("GEV"));
    }

    void addedCameraInsertsRowsEachAnnounced_data()
    {
        QTest::addColumn<QString>("tl");
        QTest::addColumn<QString>("itf");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<QString>("shape");
        // inserts counts rowsInserted signals: a known interface adds only the leaf, a new
        // interface adds itself and then the leaf, and a new transport layer adds all three
        // levels.
        QTest::newRow("known interface") << "GEV" << "eth0" << 1
                                         << "GEV[eth0[HX-25M-SN1(1),HX-25M-SN2(2)]]";
        QTest::newRow("new interface") << "GEV" << "eth1" << 2
                                       << "GEV[eth0[HX-25M-SN1(1)],eth1[HX-25M-SN2(2)]]";
        QTest::newRow("new transport layer") << "U3V" << "eth0" << 3
                                             << "GEV[eth0[HX-25M-SN1(1)]],U3V[eth0[HX-25M-SN2(2)]]";
    }
    void addedCameraInsertsRowsEachAnnounced()
    {
        QFETCH(QString, tl);
        QFETCH(QString, itf);
        QFETCH(int, inserts);
        QFETCH(QString, shape);
        CameraTreeModel model;
        QAbstractItemModelTester tester(&model);
        model.Init({camera("1", "GEV", "eth0")});
        // The spy is attached after Init, so only rows inserted for the added camera are counted.
        QSignalSpy spy(&model, &QAbstractItemModel::rowsInserted);
        model.OnCameraAdded(camera("2", tl, itf));
        QCOMPARE(spy.count(), inserts);
        QCOMPARE(outline(model), shape);
        // The first and last rows of each signal match, so every insert is announced separately,
        // one row at a time.
        for (const auto& args : spy)
            QCOMPARE(args.at(1).toInt(), args.at(2).toInt());  // one row each
    }

    // A plug-in report of a camera the tree shows already (a refresh listed it, or the report
    // came twice) adds nothing, and its removal then leaves no row behind.
    void cameraAddedTwiceKeepsOneLeaf()
    {
        CameraTreeModel model;
        QAbstractItemModelTester tester(&model);
        model.Init({camera("1", "GEV", "eth0"), camera("2", "U3V", "usb")});
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Re-adding a camera already shown, even one that came from Init, inserts nothing.
        model.OnCameraAdded(camera("1", "GEV", "eth0"));
        model.OnCameraAdded(camera("2", "U3V", "usb"));
        model.OnCameraAdded(camera("2", "U3V", "usb"));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(outline(model), QString("GEV[eth0[HX-25M-SN1(1)]],U3V[usb[HX-25M-SN2(2)]]"));
        // A removal matches the camera by its extended ID alone. It also drops the GEV transport
        // layer and its interface once they are left empty.
        model.OnCameraRemoved(QVariantMap{{"Extended ID", "ext:1"}, {"Camera Name", "Name 1"}});
        QCOMPARE(outline(model), QString("U3V[usb[HX-25M-SN2(2)]]"));
        QVERIFY(!model.IndexOfCamera("ext:1").isValid());

        // Back again after it left: one leaf, found by its ID.
        model.OnCameraAdded(camera("1", "GEV", "eth0"));
        model.OnCameraAdded(camera("1", "GEV", "eth0"));
        // A returning camera's transport layer is appended after the existing groups rather than
        // put back in its old place.
        QCOMPARE(outline(model), QString("U3V[usb[HX-25M-SN2(2)]],GEV[eth0[HX-25M-SN1(1)]]"));
        QCOMPARE(model.GetCameraExtId(model.IndexOfCamera("ext:1")), QString("ext:1"));
        model.OnCameraRemoved(QVariantMap{{"Extended ID", "ext:1"}});
        model.OnCameraRemoved(QVariantMap{{"Extended ID", "ext:2"}});
        QCOMPARE(model.rowCount(), 0);

        // A rebuild forgets the leaves it dropped.
        model.Init({camera("1", "GEV", "eth0")});
        model.Init({});
        model.OnCameraAdded(camera("1", "GEV", "eth0"));
        QCOMPARE(outline(model), QString("GEV[eth0[HX-25M-SN1(1)]]"));
    }

    void removedCameraDropsEmptyBranches_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("removals");
        QTest::addColumn<QString>("shape");
        // removals counts rowsRemoved signals: one for the leaf, plus one for each ancestor branch
        // that the removal leaves empty.
        QTest::newRow("interface has others") << "ext:1" << 1
            << "GEV[eth0[HX-25M-SN2(2)],eth1[HX-25M-SN3(3)]],U3V[usb[HX-25M-SN4(4)]]";
        QTest::newRow("last of interface") << "ext:3" << 2
            << "GEV[eth0[HX-25M-SN1(1),HX-25M-SN2(2)]],U3V[usb[HX-25M-SN4(4)]]";
        QTest::newRow("last of transport layer") << "ext:4" << 3
            << "GEV[eth0[HX-25M-SN1(1),HX-25M-SN2(2)],eth1[HX-25M-SN3(3)]]";
        // An unknown extended ID removes nothing and leaves the tree unchanged.
        QTest::newRow("unknown") << "ext:99" << 0
            << "GEV[eth0[HX-25M-SN1(1),HX-25M-SN2(2)],eth1[HX-25M-SN3(3)]],U3V[usb[HX-25M-SN4(4)]]";
    }
    void removedCameraDropsEmptyBranches()
    {
        QFETCH(QString, id);
        QFETCH(int, removals);
        QFETCH(QString, shape);
        CameraTreeModel model;
        QAbstractItemModelTester tester(&model);
        model.Init({camera("1", "GEV", "eth0"), camera("2", "GEV", "eth0"),
                    camera("3", "GEV", "eth1"), camera("4", "U3V", "usb")});
        QSignalSpy spy(&model, &QAbstractItemModel::rowsRemoved);
        // A removal record carries only the extended ID and the name.
        model.OnCameraRemoved(QVariantMap{{"Extended ID", id}, {"Camera Name", "x"}});
        QCOMPARE(spy.count(), removals);
        QCOMPARE(outline(model), shape);
    }

    void accessChangeUpdatesOnlyFullAccess()
    {
        CameraTreeModel model;
        model.Init({camera("1", "GEV", "eth0")});
        const QModelIndex leaf = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        Record changed = camera("1", "GEV", "eth0", false);
        changed["Camera Name"] = "Renamed";
        // Only Full Access is copied from the incoming record, so the name change is ignored and
        // "Name 1" stays.
        model.OnCameraAccessChanged(changed);
        // One dataChanged covers just the leaf, with the same index as top-left and bottom-right.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toModelIndex(), leaf);
        QCOMPARE(spy.at(0).at(1).toModelIndex(), leaf);
        // Losing full access drops the enabled flag, as headerAndFlags shows for the second
        // camera.
        QCOMPARE(model.flags(leaf), Qt::ItemFlags(Qt::ItemIsSelectable));
        QCOMPARE(model.GetCameraName(leaf), QString("Name 1"));
        QVERIFY(model.data(leaf, Qt::ToolTipRole).toString().contains("<B>Full Access</B>: false<BR>"));

        // A camera the tree does not hold changes nothing and emits no signal.
        model.OnCameraAccessChanged(camera("99", "GEV", "eth0"));
        QCOMPARE(spy.count(), 1);
    }

    void itemBasics()
    {
        CameraTreeItem root(Record{{"Detected cameras", QVariant()}}, nullptr);
        // Passing a parent to the constructor does not append the item. The count of two below
        // relies on the explicit AppendChild calls.
        auto* a = new CameraTreeItem(Record{{"Extended ID", "a"}}, &root);
        auto* b = new CameraTreeItem(Record{{"Extended ID", "b"}}, &root);
        root.AppendChild(a);
        root.AppendChild(b);
        // An item with no parent reports row 0.
        QCOMPARE(root.GetRow(), 0);
        QCOMPARE(b->GetRow(), 1);
        // The child lookup matches on the extended ID and returns -1 when nothing matches.
        QCOMPARE(root.GetChildRow(Record{{"Extended ID", "b"}}), 1);
        QCOMPARE(root.GetChildRow(Record{{"Extended ID", "c"}}), -1);
        // Out-of-range child indexes return null, and removing one has no effect.
        QVERIFY(!root.GetChild(-1));
        QVERIFY(!root.GetChild(2));
        root.RemoveChild(5);
        QCOMPARE(root.ChildCount(), 2);
        // SetData only overwrites keys the record already has.
        b->SetData("Full Access", true);  // absent key: not added
        QVERIFY(!b->GetData("Full Access").isValid());
        b->SetData("Extended ID", "bb");
        QCOMPARE(b->GetData("Extended ID").toString(), QString("bb"));
        // RemoveCameraItem detaches the item without deleting it. After that its row is -1, and
        // the caller owns it, hence the delete below.
        root.RemoveCameraItem(Record{{"Extended ID", "a"}});
        QCOMPARE(root.ChildCount(), 1);
        QCOMPARE(a->GetRow(), -1);
        delete a;
        // Items start unchecked.
        QVERIFY(!b->isChecked());
        b->setChecked(true);
        QVERIFY(b->isChecked());
    }
};

// Generates the main function that creates the application object and runs every private slot as a
// test.
QTEST_MAIN(CameraTreeModelTest)
#include "tst_cameratreemodel.moc"
