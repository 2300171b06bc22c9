/*
 * Reads three JSON documents from the program's resources into the header's tables: hardware
 * groups with their tools, a camera reference table of model, type and thumbnail, and per-model
 * tool lists. It then answers per-camera questions from those tables. load substitutes an empty
 * default for any document it cannot read. loadFrom parses only when the groups and reference
 * versions agree. parseConfig fills the groups first, then the thumbnail table, then the
 * compatibility table. findGroupForCamera feeds findThumbnailForCamera, and the window also passes
 * its result to recommendedToolsIdsForCamera, so the thumbnail table's longest-first order affects
 * both the group chosen and the picture shown.
 */
#include "LauncherConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QtDebug>

#include <algorithm>

// The documents live in this static library; rcc's registration object is only linked in
// when something refers to it.
static void initConfigResources()
{
    // Q_INIT_RESOURCE must be expanded outside any namespace, so this wrapper is a global static
    // function instead of sitting in the anonymous namespace below.
    Q_INIT_RESOURCE(config);
}

namespace {

const QString kSimulatorLogo = QStringLiteral(":/images/corvane-logo.png");
const QString kPlaceholder = QStringLiteral(":/images/cameras/camera-placeholder.png");

// Returns an empty object when the file cannot be opened, does not parse, or holds a top-level
// array, because object() of an array document is empty. Callers treat any empty result, a valid
// {} included, as a missing file.
QJsonObject loadJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return {};
    return document.object();
}

// Fallback document: version "1.0" and an empty list under listKey. If both the groups and
// reference files fail, both fallbacks carry "1.0", so loadFrom's check passes and parsing yields
// no groups and no thumbnails.
QJsonObject defaultDocument(const QString& listKey)
{
    return QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0")}, {listKey, QJsonArray()}};
}

// A missing or non-array value gives an empty list, which ToolConfig reads as every platform or
// transport. Elements that are not strings become empty strings.
QStringList stringList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& element : value.toArray())
        list.append(element.toString());
    return list;
}

bool containsIgnoringCase(const QStringList& list, const QString& text)
{
    // Used for transports and platforms in recommendedToolsIdsForCamera, so "GigE" in the camera
    // matches "gige" in the document.
    return std::any_of(list.begin(), list.end(), [&](const QString& element) {
        return element.compare(text, Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

void LauncherConfig::load()
{
    initConfigResources();
    QJsonObject groupsDoc = loadJsonFile(QStringLiteral(":/config/launcher_config.json"));
    if (groupsDoc.isEmpty())
        groupsDoc = defaultDocument(QStringLiteral("hardwareGroups"));
    QJsonObject referenceDoc = loadJsonFile(QStringLiteral(":/config/cameras_reference.json"));
    if (referenceDoc.isEmpty())
        referenceDoc = defaultDocument(QStringLiteral("cameras"));
    // The fallback stores "cameras" as an array, but loadRovikCompatibility only reads an object.
    // A missing compatibility file therefore adds no restrictions, and every tool counts as
    // compatible.
    QJsonObject compatibilityDoc = loadJsonFile(QStringLiteral(":/config/rovik_tool_compatibility.json"));
    if (compatibilityDoc.isEmpty())
        compatibilityDoc = defaultDocument(QStringLiteral("cameras"));
    loadFrom(groupsDoc, referenceDoc, compatibilityDoc);
}

void LauncherConfig::loadFrom(const QJsonObject& groupsDoc, const QJsonObject& referenceDoc,
                              const QJsonObject& compatibilityDoc)
{
    const QString version = QStringLiteral("version");
    // Only the groups and reference versions are compared. For example, a reference file at "2.0"
    // read with a fallback groups document at "1.0" logs the error, and nothing is parsed, so the
    // tables keep whatever they held before.
    if (groupsDoc.value(version).toString() != referenceDoc.value(version).toString()) {
        qCritical().noquote() << QCoreApplication::translate("LauncherConfig",
                                                             "Configuration files version mismatch!");
        return;
    }
    parseConfig(groupsDoc, referenceDoc, compatibilityDoc);
}

void LauncherConfig::parseConfig(const QJsonObject& groupsDoc, const QJsonObject& referenceDoc,
                                 const QJsonObject& compatibilityDoc)
{
    // Missing group or tool fields read as empty strings; a non-object entry becomes an empty
    // group.
    for (const QJsonValue& groupValue : groupsDoc.value(QStringLiteral("hardwareGroups")).toArray()) {
        const QJsonObject object = groupValue.toObject();
        HardwareGroupConfig group;
        group.type = object.value(QStringLiteral("type")).toString();
        group.name = object.value(QStringLiteral("name")).toString();
        group.brand = object.value(QStringLiteral("brand")).toString();
        group.description = object.value(QStringLiteral("description")).toString();
        for (const QJsonValue& toolValue : object.value(QStringLiteral("tools")).toArray()) {
            const QJsonObject toolObject = toolValue.toObject();
            ToolConfig tool;
            tool.id = toolObject.value(QStringLiteral("id")).toString();
            tool.name = toolObject.value(QStringLiteral("name")).toString();
            tool.executable = toolObject.value(QStringLiteral("executable")).toString();
            tool.description = toolObject.value(QStringLiteral("description")).toString();
            tool.platforms = stringList(toolObject.value(QStringLiteral("platforms")));
            tool.transports = stringList(toolObject.value(QStringLiteral("transports")));
            group.tools.append(tool);
        }
        // Keys are lower-cased, so a later group whose type differs only in case replaces the
        // earlier one.
        groups.insert(group.type.toLower(), group);
    }
    buildThumbnailLookup(referenceDoc);
    loadRovikCompatibility(compatibilityDoc);
}

void LauncherConfig::buildThumbnailLookup(const QJsonObject& referenceDoc)
{
    // mid drops the first seven characters whatever they are; for example "assets/cameras/x.png"
    // becomes ":/images/cameras/x.png".
    const int assetsPrefixLength = 7;  // "assets/"
    for (const QJsonValue& value : referenceDoc.value(QStringLiteral("cameras")).toArray()) {
        const QJsonObject object = value.toObject();
        const QString model = object.value(QStringLiteral("model")).toString();
        const QString thumbnail = object.value(QStringLiteral("thumbnail")).toString();
        const QString type = object.value(QStringLiteral("type")).toString();
        // An entry lacking any of the three fields cannot map a model to a type or a picture, so
        // it is skipped with a warning.
        if (model.isEmpty() || thumbnail.isEmpty() || type.isEmpty()) {
            qWarning().noquote()
                << QStringLiteral("Invalid entry in cameras_reference.json file (model: %1, type: %2, thumbnail: %3)")
                       .arg(model, type, thumbnail);
            continue;
        }
        thumbnails.append({model, type, QStringLiteral(":/images/") + thumbnail.mid(assetsPrefixLength)});
    }
    // Longest model first, so that a model containing a shorter one is tested before it.
    std::sort(thumbnails.begin(), thumbnails.end(),
              [](const CameraThumbnailEntry& a, const CameraThumbnailEntry& b) {
                  // std::sort is not stable, so models of equal length keep no guaranteed order
                  // among themselves.
                  return a.model.size() > b.model.size();
              });
}

void LauncherConfig::loadRovikCompatibility(const QJsonObject& compatibilityDoc)
{
    const QJsonValue cameras = compatibilityDoc.value(QStringLiteral("cameras"));
    // A missing "cameras" value, or one that is not an object, leaves the table untouched.
    if (!cameras.isObject())
        return;
    const QJsonObject models = cameras.toObject();
    for (auto it = models.begin(); it != models.end(); ++it) {
        QSet<QString> ids;
        // The set removes repeated ids. The key is stored as written and matched
        // case-insensitively in isRovikToolCompatibleWithCamera.
        for (const QString& id : stringList(it.value().toObject().value(QStringLiteral("tools"))))
            ids.insert(id);
        rovikCompat.insert(it.key(), ids);
    }
}

HardwareGroupConfig LauncherConfig::findGroupForCamera(const CameraInfo& camera) const
{
    const QString vendor = camera.vendorName.toLower();
    const QString model = camera.modelName.toLower();
    QString type;
    // Vendor and model are lower-cased, so every test here ignores case. The branches are tried in
    // order, so a vendor string that matches two tests takes the first. The first branch needs
    // both the vendor and the model substring.
    if (vendor.contains(QLatin1String("corvane")) && model.contains(QLatin1String("simulator"))) {
        type = QStringLiteral("simulator");
    } else if (vendor.contains(QLatin1String("halvard"))) {
        type = QStringLiteral("highres");
    } else if (vendor.contains(QLatin1String("lumetra"))) {
        type = QStringLiteral("linescan");
    } else {
        // Picks the first, and so the longest, reference model contained in the camera's model.
        // For example, with references "x100c" and "x100", a camera model "x100c-gige" gets the
        // type of "x100c".
        const auto entry = std::find_if(thumbnails.begin(), thumbnails.end(), [&](const CameraThumbnailEntry& e) {
            return model.contains(e.model.toLower());
        });
        if (entry != thumbnails.end())
            type = entry->type;
        else if (vendor.contains(QLatin1String("corvane")))
            type = QStringLiteral("areascan");
        else
            type = QStringLiteral("other");
    }
    // An unmatched type returns a default-constructed group: empty type, name and tools.
    return groups.value(type);
}

QString LauncherConfig::findThumbnailForCamera(const CameraInfo& camera) const
{
    // The group decides first, so the simulator logo and the placeholder never depend on the
    // reference table.
    const QString type = findGroupForCamera(camera).type;
    if (type == QLatin1String("simulator"))
        return kSimulatorLogo;
    if (type.isEmpty() || type == QLatin1String("other"))
        return kPlaceholder;
    // An empty model is contained in every reference model: it would take another model's picture.
    if (camera.modelName.isEmpty())
        return kPlaceholder;
    const QString model = camera.modelName.toLower();
    const QString modelAndName = model + QLatin1Char(' ') + camera.name.toLower();
    for (const CameraThumbnailEntry& entry : thumbnails) {
        const QString entryModel = entry.model.toLower();
        if (modelAndName.contains(entryModel) || entryModel.contains(model))
            return entry.thumbnailPath;
    }
    // Area-scan cameras without a matching entry get the simulator logo; every other type gets the
    // placeholder.
    return type == QLatin1String("areascan") ? kSimulatorLogo : kPlaceholder;
}

QSet<QString> LauncherConfig::recommendedToolsIdsForCamera(const HardwareGroupConfig& group,
                                                           const CameraInfo& camera,
                                                           const QString& platformKey) const
{
    QSet<QString> ids;
    for (const ToolConfig& tool : group.tools) {
        // A tool with no transports fits every camera. Otherwise the camera needs a non-empty
        // interface type listed by the tool.
        const bool transportFits = tool.transports.isEmpty()
                                   || (!camera.interfaceType.isEmpty()
                                       && containsIgnoringCase(tool.transports, camera.interfaceType));
        const bool platformFits = tool.platforms.isEmpty()
                                  || (!platformKey.isEmpty() && containsIgnoringCase(tool.platforms, platformKey));
        // The per-model compatibility table is consulted only for the "highres" group.
        const bool compatible = group.type != QLatin1String("highres")
                                || isRovikToolCompatibleWithCamera(camera.modelName, tool.id);
        // A default group has no tools, so with no selection the result is empty.
        if (transportFits && platformFits && compatible)
            ids.insert(tool.id);
    }
    return ids;
}

QVector<ToolConfig> LauncherConfig::allTools(const QString& platformKey) const
{
    QVector<ToolConfig> tools;
    QSet<QString> seen;
    for (const HardwareGroupConfig& group : groups) {
        for (const ToolConfig& tool : group.tools) {
            // Tools are deduplicated by executable, or by id when no executable is given. Groups
            // are visited in the QMap's key order, so the first group by lower-cased type wins.
            const QString key = tool.executable.isEmpty() ? tool.id : tool.executable;
            if (seen.contains(key))
                continue;
            // The key is marked seen before the platform test, so a later duplicate is skipped
            // even when the first one was filtered out.
            seen.insert(key);
            // QStringList::contains compares case-sensitively here.
            if (tool.platforms.isEmpty() || tool.platforms.contains(platformKey))
                tools.append(tool);
        }
    }
    return tools;
}

bool LauncherConfig::isRovikToolCompatibleWithCamera(const QString& modelName, const QString& toolId) const
{
    for (auto it = rovikCompat.begin(); it != rovikCompat.end(); ++it) {
        // Linear scan because keys keep their written case; the first key equal to the model
        // ignoring case decides.
        if (it.key().compare(modelName, Qt::CaseInsensitive) == 0)
            return it.value().contains(toolId);
    }
    // A model absent from the table allows every tool. A listed model with an empty tool list
    // allows none.
    return true;
}
