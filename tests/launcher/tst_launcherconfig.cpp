// The launcher's configuration: the shipped documents, the reading rules, and the decisions
// taken from the tables (groups, thumbnails, recommended tools, tiles).

#include "LauncherConfig.h"

#include <camerafamilies.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The platform key used for most tool queries below.
const QString kX86 = QStringLiteral("linux_x86_64");
// The thumbnail expected for the maker's own cameras that have no reference entry.
const QString kLogo = QStringLiteral(":/images/corvane-logo.png");
// The thumbnail used when no reference entry applies.
const QString kPlaceholder = QStringLiteral(":/images/cameras/camera-placeholder.png");

// A configuration filled by load(), against which the shipped-document tests check counts and
// contents.
LauncherConfig shipped()
{
    LauncherConfig config;
    config.load();
    return config;
}

// Every camera gets the fixed ID DEV_1; serial number, ip and mac keep their defaults.
CameraInfo camera(const QString& vendor, const QString& model, const QString& interfaceType = QString(),
                  const QString& name = QString())
{
    CameraInfo info;
    info.id = QStringLiteral("DEV_1");
    info.vendorName = vendor;
    info.modelName = model;
    info.name = name;
    info.interfaceType = interfaceType;
    return info;
}

// Malformed JSON or a non-object root gives an empty object, because QJsonDocument::object()
// returns one in that case.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QStringList toolIds(const QVector<ToolConfig>& tools)
{
    QStringList ids;
    for (const ToolConfig& tool : tools)
        ids.append(tool.id);
    return ids;
}

// QSet has no fixed iteration order, so results are sorted before they are compared with lists.
QStringList sorted(const QSet<QString>& set)
{
    QStringList list = set.values();
    list.sort();
    return list;
}

// An unreadable resource gives an empty object, so any count read from it is zero.
QJsonObject resourceDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// True when any family pattern matches somewhere in the model; the match is not anchored unless a
// pattern anchors itself.
bool inSupportedFamily(const QString& model)
{
    for (const Rovik::CameraFamily& family : Rovik::kCameraFamilies) {
        if (QRegularExpression(QString::fromLatin1(family.pattern)).match(model).hasMatch())
            return true;
    }
    return false;
}

}  // namespace

#ifdef ROVIK_LAUNCHER_IMAGES
// The pictures live in the window library's resources.
static void initImageResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function sits outside
    // the anonymous one.
    Q_INIT_RESOURCE(images);
}
#endif

// Lets CameraInfo serve as a data column in groups_data and recommendations_data.
Q_DECLARE_METATYPE(CameraInfo)

class LauncherConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void shippedGroupsAndTiles();
    void shippedReferenceTable();
    void shippedCompatibilityTable();
    void everyNamedImageIsInTheResources();
    void simulatedCamerasGetTheToolsTheirAssistantsAccept();
    void versionCheck_data();
    void versionCheck();
    void readingRules();
    void referenceEntries();
    void groups_data();
    void groups();
    void thumbnailsLongestFirst();
    void recommendations_data();
    void recommendations();
    void recommendationTests_data();
    void recommendationTests();
    void allToolsKeysAndPlatforms();
};

void LauncherConfigTest::shippedGroupsAndTiles()
{
    const LauncherConfig config = shipped();
    // The keys are the groups' lower-cased types in QMap's sorted order.
    QCOMPARE(config.hardwareGroups().keys(),
             QStringList({"areascan", "highres", "linescan", "other", "simulator"}));
    const HardwareGroupConfig areascan = config.hardwareGroups().value("areascan");
    QCOMPARE(areascan.name, QStringLiteral("Area Scan Cameras"));
    QCOMPARE(areascan.brand, QStringLiteral("Corvane"));
    // The third area-scan tool is limited to win32 and to the USB and GigE transports.
    QCOMPARE(areascan.tools.at(2).platforms, QStringList{"win32"});
    QCOMPARE(areascan.tools.at(2).transports, QStringList({"USB", "GigE"}));
    // The high-resolution group lists six tools.
    QCOMPARE(config.hardwareGroups().value("highres").tools.size(), 6);

    QCOMPARE(toolIds(config.allTools(kX86)),
             QStringList({"kestra-viewer", "firmware-updater", "color-correction", "defect-pixel-correction",
                          "file-access", "nuc-correction", "shading-correction", "ondra-viewer"}));
    // The last x86 tool is missing for linux_aarch64 because of its platform list.
    QCOMPARE(toolIds(config.allTools("linux_aarch64")),
             QStringList({"kestra-viewer", "firmware-updater", "color-correction", "defect-pixel-correction",
                          "file-access", "nuc-correction", "shading-correction"}));
    // The tiles of the three assistants start the programs the suite installs.
    QStringList executables;
    for (const ToolConfig& tool : config.allTools(kX86))
        executables.append(tool.executable);
    // The tools' executables are paths relative to the installation.
    for (const char* program : {"bin/RovikNUCCorrection", "bin/RovikDefectPixelCorrection", "bin/RovikFileAccess"})
        QVERIFY2(executables.contains(program), program);
}

void LauncherConfigTest::shippedReferenceTable()
{
    const LauncherConfig config = shipped();
    const QVector<CameraThumbnailEntry>& entries = config.cameraThumbnails();
    // The reference table holds 25 entries after loading.
    QCOMPARE(entries.size(), 25);
    QMap<QString, int> perType;
    for (int i = 0; i < entries.size(); ++i) {
        const CameraThumbnailEntry& e = entries.at(i);
        ++perType[e.type];
        // Reference models are 2 to 14 characters long, and each thumbnail has been moved into the
        // image resources.
        QVERIFY2(e.model.size() >= 2 && e.model.size() <= 14, qPrintable(e.model));
        QVERIFY2(e.thumbnailPath.startsWith(":/images/cameras/"), qPrintable(e.thumbnailPath));
        // Entries are sorted by model length, longest first; entries of equal length may come in
        // any order.
        if (i > 0)
            QVERIFY(entries.at(i - 1).model.size() >= e.model.size());
        if (e.type == "highres") {
            // High-resolution reference models are prefixes of 2 or 3 characters, so a
            // supported-family model is built from each by adding a suffix.
            QVERIFY(e.model.size() == 2 || e.model.size() == 3);
            QVERIFY2(inSupportedFamily(e.model + "-25M") || inSupportedFamily(e.model + "120-C")
                         || inSupportedFamily(e.model + "-160M") || inSupportedFamily(e.model + "-120M"),
                     qPrintable(e.model));
        }
    }
    // 17 + 4 + 4 = 25, so every entry has one of these three types.
    QCOMPARE(perType, (QMap<QString, int>{{"areascan", 17}, {"highres", 4}, {"linescan", 4}}));
    const QJsonArray raw = resourceDocument(":/config/cameras_reference.json").value("cameras").toArray();
    // The raw document still uses the "assets/cameras/" prefix that loading replaces.
    for (const QJsonValue& value : raw)
        QVERIFY(value.toObject().value("thumbnail").toString().startsWith("assets/cameras/"));
}

void LauncherConfigTest::shippedCompatibilityTable()
{
    const LauncherConfig config = shipped();
    const QHash<QString, QSet<QString>>& table = config.toolCompatibility();
    // 412 model keys, each within 4 to 23 characters and matched by a supported family.
    QCOMPARE(table.size(), 412);
    QMap<QString, int> perTool;
    QSet<QString> lowerNames;
    for (auto it = table.begin(); it != table.end(); ++it) {
        QVERIFY2(it.key().size() >= 4 && it.key().size() <= 23, qPrintable(it.key()));
        QVERIFY2(inSupportedFamily(it.key()), qPrintable(it.key()));
        QVERIFY(!it.value().isEmpty());
        lowerNames.insert(it.key().toLower());
        for (const QString& id : it.value())
            ++perTool[id];
    }
    // No two keys differ only in letter case, which matters because model lookups ignore case.
    QCOMPARE(lowerNames.size(), 412);
    // Every model lists the first tool; the other counts are per tool.
    QCOMPARE(perTool, (QMap<QString, int>{{"kestra-viewer", 412},
                                          {"defect-pixel-correction", 394},
                                          {"shading-correction", 364},
                                          {"file-access", 298},
                                          {"color-correction", 82},
                                          {"nuc-correction", 16}}));
    int notes = 0;
    // Notes appear only in the raw document; the parsed table keeps just the tool IDs.
    for (const QJsonValue& entry : resourceDocument(":/config/rovik_tool_compatibility.json").value("cameras").toObject())
        notes += entry.toObject().contains("notes") ? 1 : 0;
    QCOMPARE(notes, 10);
}

void LauncherConfigTest::everyNamedImageIsInTheResources()
{
#ifndef ROVIK_LAUNCHER_IMAGES
    // The images come from the window library, so without it there is nothing to check.
    QSKIP("the window library, which holds the images, is not built");
#else
    initImageResources();
    const LauncherConfig config = shipped();
    // The logo, the placeholder and every reference thumbnail must exist as resources.
    QStringList paths{kLogo, kPlaceholder};
    for (const CameraThumbnailEntry& entry : config.cameraThumbnails())
        paths << entry.thumbnailPath;
    for (const QString& path : paths)
        QVERIFY2(QFile::exists(path), qPrintable(path));
#endif
}

// What each assistant accepts, read from the simulated camera descriptions: NUC needs shading
// map files or NUC user maps, defect pixel needs defect maps, file access needs a camera file.
void LauncherConfigTest::simulatedCamerasGetTheToolsTheirAssistantsAccept()
{
    const LauncherConfig config = shipped();
    // The folder of simulated camera descriptions comes from a build definition.
    const QDir models(QStringLiteral(ROVIK_SIM_MODELS_DIR));
    int halvard = 0;
    for (const QString& fileName : models.entryList({"*.xml"}, QDir::Files)) {
        QFile file(models.filePath(fileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString vendor, model;
        bool nuc = false, defects = false, files = false;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("CameraModel")) {
                vendor = a.value("vendor").toString();
                model = a.value("model").toString();
            } else if (xml.name() == QLatin1String("File")) {
                files = true;
                // Any File element counts for file access; its entry also marks shading maps (for
                // NUC) or defect map 0.
                nuc = nuc || a.value("entry").startsWith(QLatin1String("ShadingMap"));
                defects = defects || a.value("entry") == QLatin1String("DefPixMap0");
            } else if (xml.name() == QLatin1String("NucControl")) {
                nuc = nuc || a.value("entries").contains(QLatin1String("NucUserMap"));
            } else if (xml.name() == QLatin1String("DefectMaps")) {
                // Defect maps stored in registers count as well as a defect map file.
                defects = defects || a.value("storage") == QLatin1String("register");
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(fileName));
        const CameraInfo info = camera(vendor, model, "GigE");
        const HardwareGroupConfig group = config.findGroupForCamera(info);
        // Only models that fall into the high-resolution group are checked.
        if (group.type != "highres")
            continue;
        ++halvard;
        QVERIFY2(inSupportedFamily(model), qPrintable(model));
        const QSet<QString> ids = config.recommendedToolsIdsForCamera(group, info, kX86);
        QCOMPARE(ids.contains("nuc-correction"), nuc);
        QCOMPARE(ids.contains("defect-pixel-correction"), defects);
        QCOMPARE(ids.contains("file-access"), files);
        QVERIFY(ids.contains("kestra-viewer"));
    }
    // At least four such models must be found, so the loop cannot pass with nothing checked.
    QVERIFY(halvard >= 4);
}

void LauncherConfigTest::versionCheck_data()
{
    QTest::addColumn<QString>("groupsVersion");
    QTest::addColumn<QString>("referenceVersion");
    QTest::addColumn<QString>("compatibilityVersion");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("all equal") << "\"1.0\"" << "\"1.0\"" << "\"1.0\"" << true;
    // The groups and reference versions must match exactly; "1.0" against "1.1" discards
    // everything.
    QTest::newRow("reference differs") << "\"1.0\"" << "\"1.1\"" << "\"1.0\"" << false;
    // The comparison is case-sensitive.
    QTest::newRow("letter case differs") << "\"v1\"" << "\"V1\"" << "\"v1\"" << false;
    // A version missing from both documents counts as equal.
    QTest::newRow("both missing") << "" << "" << "\"1.0\"" << true;
    // The compatibility document's version is not compared.
    QTest::newRow("compatibility differs") << "\"1.0\"" << "\"1.0\"" << "\"9.9\"" << true;
    // The number 1 reads as an empty text, equal to the reference's "".
    QTest::newRow("number is no text") << "1" << "\"\"" << "" << true;
}

void LauncherConfigTest::versionCheck()
{
    QFETCH(QString, groupsVersion);
    QFETCH(QString, referenceVersion);
    QFETCH(QString, compatibilityVersion);
    QFETCH(bool, loaded);
    // The key is written only when the row supplies a value, and the value is spliced in raw, so
    // text versions carry their own quotes.
    auto version = [](const QString& v) { return v.isEmpty() ? QString() : QStringLiteral("\"version\": %1, ").arg(v); };
    const QJsonObject groupsDoc = parse(qPrintable(
        "{" + version(groupsVersion) + "\"hardwareGroups\": [{\"type\": \"other\", \"tools\": [{\"id\": \"v\"}]}]}"));
    const QJsonObject referenceDoc = parse(qPrintable(
        "{" + version(referenceVersion) + "\"cameras\": [{\"model\": \"AB\", \"type\": \"other\", \"thumbnail\": \"assets/x.png\"}]}"));
    const QJsonObject compatibilityDoc = parse(qPrintable(
        "{" + version(compatibilityVersion) + "\"cameras\": {\"HX-25M\": {\"tools\": [\"v\"]}}}"));
    // ignoreMessage fails the test if the critical message is not logged on a mismatch.
    if (!loaded)
        QTest::ignoreMessage(QtCriticalMsg, "Configuration files version mismatch!");
    LauncherConfig config;
    config.loadFrom(groupsDoc, referenceDoc, compatibilityDoc);
    // Loading is all or nothing: on a mismatch none of the three documents is kept.
    QCOMPARE(config.hardwareGroups().size(), loaded ? 1 : 0);
    QCOMPARE(config.cameraThumbnails().size(), loaded ? 1 : 0);
    QCOMPARE(config.toolCompatibility().size(), loaded ? 1 : 0);
}

void LauncherConfigTest::readingRules()
{
    LauncherConfig config;
    // The rules under test: a non-object group and an untyped group, types differing in case,
    // platforms given as a string, and non-text list items.
    config.parseConfig(parse(R"({"hardwareGroups": [
            42,
            {"name": "No type", "tools": [{"id": "a"}]},
            {"type": "Line", "name": "first", "tools": [{"id": "b"}]},
            {"type": "LINE", "name": "second", "tools": [{"id": "c", "platforms": "win32",
                                                           "transports": ["GigE", 7]}, {}]}
        ]})"),
                       QJsonObject(),
                       parse(R"({"cameras": {"HX-25M": {"tools": []}, "HR120-C": {"notes": "x"},
                                             "HV-12M": {"tools": ["file-access", 3]}}})"));
    const QMap<QString, HardwareGroupConfig>& groups = config.hardwareGroups();
    // Group keys are the lower-cased types, and the object without a type goes under the empty
    // key.
    QCOMPARE(groups.keys(), QStringList({"", "line"}));
    // Not an object and no type: both land under the empty key, the later one winning.
    QCOMPARE(groups.value("").name, QStringLiteral("No type"));
    QCOMPARE(groups.value("").tools.size(), 1);
    const HardwareGroupConfig line = groups.value("line");
    // The later group replaces "Line" entirely and keeps its type's own case, although the key is
    // lower-cased.
    QCOMPARE(line.type, QStringLiteral("LINE"));
    QCOMPARE(line.name, QStringLiteral("second"));
    QCOMPARE(line.tools.size(), 2);  // an empty tool object is kept too
    // Platforms given as a string rather than an array read as empty.
    QVERIFY(line.tools.at(0).platforms.isEmpty());
    // The non-text transport 7 becomes an empty string but keeps its place.
    QCOMPARE(line.tools.at(0).transports, QStringList({"GigE", ""}));
    QVERIFY(line.tools.at(1).id.isEmpty());

    // An empty tools array and a missing one both give an empty set.
    QCOMPARE(config.toolCompatibility().value("HX-25M"), QSet<QString>());
    QCOMPARE(config.toolCompatibility().value("HR120-C"), QSet<QString>());
    // The non-text item 3 becomes an empty ID.
    QCOMPARE(config.toolCompatibility().value("HV-12M"), QSet<QString>({"file-access", ""}));
    // The model lookup ignores case, so "hx-25m" finds the listed model, whose empty set allows no
    // tool.
    QVERIFY(!config.isRovikToolCompatibleWithCamera("hx-25m", "kestra-viewer"));
    QVERIFY(config.isRovikToolCompatibleWithCamera("hv-12M", "file-access"));
    // Tool IDs are compared case-sensitively even though models are not.
    QVERIFY(!config.isRovikToolCompatibleWithCamera("HV-12M", "File-Access"));
    QVERIFY(config.isRovikToolCompatibleWithCamera("HV-12", "anything"));    // whole names only
    QVERIFY(config.isRovikToolCompatibleWithCamera(" HV-12M", "anything"));      // no trimming

    LauncherConfig arrayInsteadOfObject;
    // An array where an object is expected leaves the table empty, and an empty table allows every
    // tool for every model.
    arrayInsteadOfObject.loadRovikCompatibility(parse(R"({"cameras": []})"));
    QVERIFY(arrayInsteadOfObject.toolCompatibility().isEmpty());
    QVERIFY(arrayInsteadOfObject.isRovikToolCompatibleWithCamera("HX-25M", "nuc-correction"));
}

void LauncherConfigTest::referenceEntries()
{
    // An entry with an empty type or model is logged and dropped; the message quotes all three
    // fields.
    QTest::ignoreMessage(QtWarningMsg,
                         "Invalid entry in cameras_reference.json file (model: CQ-7, type: , thumbnail: assets/cameras/cq.png)");
    QTest::ignoreMessage(QtWarningMsg, "Invalid entry in cameras_reference.json file (model: , type: areascan, thumbnail: x)");
    LauncherConfig config;
    // Loading replaces the first 7 characters of a thumbnail with ":/images/":
    // "pics/cameras/b.png" becomes ":/images/meras/b.png", and the 5-character "short" becomes
    // ":/images/".
    config.buildThumbnailLookup(parse(R"({"cameras": [
            {"model": "CQ-7", "type": "", "thumbnail": "assets/cameras/cq.png"},
            {"model": "", "type": "areascan", "thumbnail": "x"},
            {"model": "AA", "type": "areascan", "thumbnail": "assets/cameras/a.png"},
            {"model": "BBBB", "type": "areascan", "thumbnail": "pics/cameras/b.png"},
            {"model": "CCC", "type": "areascan", "thumbnail": "short"},
            {"model": "AA", "type": "highres", "thumbnail": "assets/cameras/a2.png"}
        ]})"));
    const QVector<CameraThumbnailEntry>& entries = config.cameraThumbnails();
    // Four valid entries remain, sorted BBBB, CCC, then the two AA entries, since the same model
    // may appear under two types.
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).model, QStringLiteral("BBBB"));
    QCOMPARE(entries.at(0).thumbnailPath, QStringLiteral(":/images/meras/b.png"));  // any first 7 go
    QCOMPARE(entries.at(1).thumbnailPath, QStringLiteral(":/images/"));
    QSet<QString> twoLetter;
    // The two AA entries have the same length and can come in either order, so they are compared
    // as a set.
    for (int i = 2; i < 4; ++i) {
        QCOMPARE(entries.at(i).model, QStringLiteral("AA"));
        twoLetter.insert(entries.at(i).thumbnailPath);
    }
    QCOMPARE(twoLetter, QSet<QString>({":/images/cameras/a.png", ":/images/cameras/a2.png"}));
}

void LauncherConfigTest::groups_data()
{
    QTest::addColumn<CameraInfo>("camera");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("thumbnail");
    auto row = [](const char* tag, const CameraInfo& c, const char* group, const QString& thumbnail) {
        QTest::newRow(tag) << c << QString::fromLatin1(group) << thumbnail;
    };
    const QString cameras = QStringLiteral(":/images/cameras/");
    // The maker's vendor with "simulator" in the model, in any letter case, goes to the simulator
    // group with the logo.
    row("maker's simulator, any case", camera("CORVANE Technologies", "Kestra Camera SIMULATOR"), "simulator", kLogo);
    // A simulator from another vendor is only "other".
    row("another vendor's simulator", camera("Acme", "Camera Simulator"), "other", kPlaceholder);
    // A high-resolution brand's simulator stays in the high-resolution group and takes a series
    // thumbnail.
    row("halvard simulator", camera("Halvard Imaging", "HX Simulator"), "highres", cameras + "hx-series.png");
    // A vendor text holding both the maker's and the high-resolution brand's names goes to
    // highres; its model matches no reference.
    row("maker and high-res brand", camera("Corvane Halvard", "Z-1"), "highres", kPlaceholder);
    // Longest-first order makes "HXL-120M" take the HXL entry before the shorter HX one.
    row("high-res brand, HXL before HX", camera("Halvard Imaging", "HXL-120M"), "highres", cameras + "hxl-series.png");
    // The word "Line" in the name does not move the camera to the line-scan group.
    row("high-res brand, simulated", camera("Halvard Imaging", "HX-25M", "GigE", "HX-25M Line 2"), "highres",
        cameras + "hx-series.png");
    row("line-scan brand", camera("Lumetra Vision", "LM-4096"), "linescan", cameras + "lm-4096.png");
    row("line-scan, unknown model", camera("Lumetra Vision", "QQ-1"), "linescan", kPlaceholder);
    // A model contained in a longer reference model still matches it.
    row("model inside a longer reference", camera("Lumetra Vision", "LM-40"), "linescan", cameras + "lm-4096.png");
    // When the model matches nothing, the name is searched for a reference model.
    row("reference by name", camera("Halvard Imaging", "Custom", QString(), "CM-120C bench"), "highres",
        cameras + "cm-120c.png");
    // For another vendor, both the group and the thumbnail come from the matching reference entry.
    row("other vendor, reference model", camera("Acme", "CM-050C-Special"), "areascan", cameras + "cm-050c.png");
    row("other vendor, variant before family", camera("Acme", "xCV-Nano PoE"), "areascan", cameras + "cv-nano-poe.png");
    // A reference entry wins over the maker's area-scan default.
    row("reference over maker default", camera("Corvane Technologies", "HT-160M"), "highres", cameras + "ht-series.png");
    // The maker's camera without a reference entry goes to areascan with the logo.
    row("maker, no reference", camera("Corvane Technologies", "ZZ-9"), "areascan", kLogo);
    // An empty model would be contained in every reference model.
    row("maker, empty model", camera("Corvane Technologies", ""), "areascan", kPlaceholder);
    // An empty model also stops the search by name, so only the vendor decides the group.
    row("high-res brand, empty model", camera("Halvard Imaging", "", QString(), "CM-120C bench"), "highres",
        kPlaceholder);
    row("unknown vendor", camera("Acme", "Q1"), "other", kPlaceholder);
    row("nothing at all", CameraInfo(), "other", kPlaceholder);
}

void LauncherConfigTest::groups()
{
    QFETCH(CameraInfo, camera);
    QFETCH(QString, group);
    QFETCH(QString, thumbnail);
    const LauncherConfig config = shipped();
    QCOMPARE(config.findGroupForCamera(camera).type, group);
    QCOMPARE(config.findThumbnailForCamera(camera), thumbnail);
}

void LauncherConfigTest::thumbnailsLongestFirst()
{
    LauncherConfig config;
    config.parseConfig(parse(R"({"hardwareGroups": [{"type": "areascan", "tools": [{"id": "a"}]},
                                                    {"type": "highres", "tools": [{"id": "h"}]}]})"),
                       parse(R"({"cameras": [
            {"model": "XY", "type": "areascan", "thumbnail": "assets/cameras/xy.png"},
            {"model": "XYZ", "type": "highres", "thumbnail": "assets/cameras/xyz.png"},
            {"model": "QQ", "type": "AreaScan", "thumbnail": "assets/cameras/qq.png"}
        ]})"),
                       QJsonObject());
    // Sorting puts the three-letter model first.
    QCOMPARE(config.cameraThumbnails().at(0).model, QStringLiteral("XYZ"));
    const CameraInfo three = camera("Acme", "xyz-12");
    // "xyz-12" contains "XYZ" when case is ignored, and since the longer entry is tried first it
    // wins over "XY".
    QCOMPARE(config.findGroupForCamera(three).type, QStringLiteral("highres"));
    QCOMPARE(config.findThumbnailForCamera(three), QStringLiteral(":/images/cameras/xyz.png"));
    const CameraInfo two = camera("Acme", "XY-12");
    // "XY-12" lacks the third letter, so the two-letter area-scan entry matches.
    QCOMPARE(config.findGroupForCamera(two).type, QStringLiteral("areascan"));
    QCOMPARE(config.findThumbnailForCamera(two), QStringLiteral(":/images/cameras/xy.png"));
    // A type not written in lower case finds no group; the walk ends there all the same.
    const CameraInfo mixed = camera("Corvane Technologies", "QQ-1", "GigE");
    const HardwareGroupConfig none = config.findGroupForCamera(mixed);
    // The mixed-case reference type finds no group and yields an empty one, even for a vendor that
    // would otherwise go to areascan.
    QVERIFY(none.type.isEmpty() && none.tools.isEmpty());
    QCOMPARE(config.findThumbnailForCamera(mixed), kPlaceholder);
    // An empty group recommends nothing.
    QVERIFY(config.recommendedToolsIdsForCamera(none, mixed, kX86).isEmpty());
}

void LauncherConfigTest::recommendations_data()
{
    QTest::addColumn<CameraInfo>("camera");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("tools");
    QTest::newRow("maker's area scan on GigE")
        << camera("Corvane Technologies", "CT-900X", "GigE") << kX86
        << QStringList({"firmware-updater", "kestra-viewer"});
    QTest::newRow("high-res, listed model")
        << camera("Halvard Imaging", "HX-25M", "GigE") << kX86
        << QStringList({"defect-pixel-correction", "file-access", "kestra-viewer", "nuc-correction",
                        "shading-correction"});
    QTest::newRow("high-res, listed in other case")
        << camera("Halvard Imaging", "hv-12m", "GigE") << kX86
        << QStringList({"file-access", "kestra-viewer", "shading-correction"});
    // An unlisted high-resolution model gets every group tool that passes the transport and
    // platform tests.
    QTest::newRow("high-res, unlisted model")
        << camera("Halvard Imaging", "HX-99M", "USB") << kX86
        << QStringList({"color-correction", "defect-pixel-correction", "file-access", "kestra-viewer",
                        "nuc-correction", "shading-correction"});
    QTest::newRow("line scan on x86") << camera("Lumetra Vision", "LM-4096", "GigE") << kX86
                                      << QStringList({"kestra-viewer", "ondra-viewer"});
    // The platform key is compared case-insensitively here.
    QTest::newRow("line scan, platform in capitals") << camera("Lumetra Vision", "LM-4096", "GigE")
                                                     << "LINUX_X86_64"
                                                     << QStringList({"kestra-viewer", "ondra-viewer"});
    // On linux_arm64 the x86-only tool drops out.
    QTest::newRow("line scan elsewhere") << camera("Lumetra Vision", "LM-4096", "GigE") << "linux_arm64"
                                         << QStringList({"kestra-viewer"});
    // An empty platform key keeps only the tools without a platform list.
    QTest::newRow("line scan, no platform key") << camera("Lumetra Vision", "LM-4096", "GigE") << ""
                                                << QStringList({"kestra-viewer"});
    QTest::newRow("simulator") << camera("Corvane Technologies", "Kestra Camera Simulator", "Other") << kX86
                               << QStringList({"kestra-viewer"});
}

void LauncherConfigTest::recommendations()
{
    QFETCH(CameraInfo, camera);
    QFETCH(QString, platform);
    QFETCH(QStringList, tools);
    const LauncherConfig config = shipped();
    const HardwareGroupConfig group = config.findGroupForCamera(camera);
    QCOMPARE(sorted(config.recommendedToolsIdsForCamera(group, camera, platform)), tools);
    // A default-constructed group has no tools, so nothing is recommended.
    QVERIFY(config.recommendedToolsIdsForCamera(HardwareGroupConfig(), camera, platform).isEmpty());
}

// The three tests of a group's tool against a hand-made group: transport, platform and (for the
// high-resolution group only) the compatibility table.
void LauncherConfigTest::recommendationTests_data()
{
    QTest::addColumn<QString>("groupType");
    QTest::addColumn<QString>("interfaceType");
    QTest::addColumn<QString>("compatibility");
    QTest::addColumn<QStringList>("tools");
    // The table spells "Net" with a capital letter and lists "plain", so in the high-resolution
    // rows the case-sensitive ID check lets only "plain" through.
    const QString table = R"({"cameras": {"HX-25M": {"tools": ["Net", "plain"]}}})";
    const QString empty = R"({"cameras": {}})";
    // Transports are compared case-insensitively, so "gige" matches "GigE"; "USB" likewise matches
    // the tool's "usb".
    QTest::newRow("gige in other case") << "areascan" << "gige" << table << QStringList({"net", "plain", "x86"});
    QTest::newRow("USB") << "areascan" << "USB" << table << QStringList({"plain", "usb", "x86"});
    QTest::newRow("empty transport") << "areascan" << "" << table << QStringList({"plain", "x86"});
    // Transports match as whole texts, so "Gig" matches nothing.
    QTest::newRow("transport is whole text") << "areascan" << "Gig" << table << QStringList({"plain", "x86"});
    QTest::newRow("high-res uses the table") << "highres" << "GigE" << table << QStringList({"plain"});
    // An empty table allows every tool, so only the transport and platform tests apply.
    QTest::newRow("high-res, empty table") << "highres" << "GigE" << empty
                                           << QStringList({"net", "plain", "x86"});
    // "HighRes" is not "highres", so the table is not consulted.
    QTest::newRow("type is case-sensitive") << "HighRes" << "GigE" << table << QStringList({"net", "plain", "x86"});
}

void LauncherConfigTest::recommendationTests()
{
    QFETCH(QString, groupType);
    QFETCH(QString, interfaceType);
    QFETCH(QString, compatibility);
    QFETCH(QStringList, tools);
    LauncherConfig config;
    config.loadRovikCompatibility(QJsonDocument::fromJson(compatibility.toUtf8()).object());
    HardwareGroupConfig group;
    group.type = groupType;
    auto tool = [](const char* id, QStringList platforms, QStringList transports) {
        ToolConfig t;
        t.id = QString::fromLatin1(id);
        t.platforms = platforms;
        t.transports = transports;
        return t;
    };
    // The second "plain" is filtered out by its platform, and the set holds the ID once in any
    // case.
    group.tools = {tool("net", {}, {"GigE", "Ethernet"}), tool("plain", {}, {}), tool("usb", {}, {"usb"}),
                   tool("x86", {"win32", "LINUX_X86_64"}, {}), tool("arm", {"linux_arm64"}, {}),
                   tool("plain", {"none"}, {})};
    QCOMPARE(sorted(config.recommendedToolsIdsForCamera(group, camera("Acme", "HX-25M", interfaceType), kX86)),
             tools);
}

void LauncherConfigTest::allToolsKeysAndPlatforms()
{
    LauncherConfig config;
    // Groups are taken in key order "", a, b, c; a tool's key is its executable, or its ID when it
    // has none, and the first tool with a key wins.
    config.parseConfig(parse(R"({"hardwareGroups": [
            {"type": "b", "tools": [{"id": "b1", "executable": "bin/one", "platforms": ["win32"]},
                                    {"id": "b2", "executable": "bin/two"},
                                    {"id": "caps", "executable": "bin/caps", "platforms": ["LINUX_X86_64"]}]},
            {"type": "a", "tools": [{"id": "a1", "executable": "bin/two"}, {"id": "noexe"}]},
            {"tools": [{"id": "first", "executable": "bin/first"}]},
            {"type": "c", "tools": [{"id": "c1", "executable": "bin/one"}, {"id": "noexe"},
                                    {"id": "bin/first"}]}
        ]})"),
                       QJsonObject(), QJsonObject());
    // The win32-only b1 is dropped, yet it still hides c1, which uses bin/one; b2 is hidden by
    // a1's bin/two; c's "noexe" by a's; and c's "bin/first" by the executable of "first".
    const QVector<ToolConfig> tools = config.allTools(kX86);
    // Key order: "", a, b, c; a tool left out for its platform still hides a later one with its key.
    QCOMPARE(toolIds(tools), QStringList({"first", "a1", "noexe"}));
    // a1 keeps bin/two, so b2 never replaces it.
    QCOMPARE(tools.at(1).executable, QStringLiteral("bin/two"));
    // On win32, b1 comes after a's tools; "caps", listed for LINUX_X86_64, appears on neither
    // platform because allTools compares the platform in its exact case.
    QCOMPARE(toolIds(config.allTools("win32")), QStringList({"first", "a1", "noexe", "b1"}));
}

QTEST_GUILESS_MAIN(LauncherConfigTest)
#include "tst_launcherconfig.moc"
