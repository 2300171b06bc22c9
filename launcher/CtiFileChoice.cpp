/*
 * Picks a transport-layer file for a camera. ctiTransportKey reduces the camera to a key, and
 * chooseCtiFile lists every "*.cti" file in the search folders. Each file is scored by how many of
 * the key's tokens its name contains. The highest score wins, and ties go to the alphabetically
 * smaller file name.
 */
#include "CtiFileChoice.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

// Name tokens of the transport-layer files that serve a transport. The USB list holds "usbt"
// twice and "usbtL" beside "usbtl": each entry counts on its own.
QStringList transportTokens(const QString& key)
{
    // Checks run top to bottom on the lowered key, so "cameralinkhs" must be tested before
    // "cameralink", which it contains, and before the broad "cl" test.
    if (key.contains(QLatin1String("simulator")))
        return {"simulator", "camerasimulator"};
    if (key.contains(QLatin1String("gige")) || key.contains(QLatin1String("gig")))
        return {"gige", "gig", "gev", "gevt", "gigeetl", "gigetl"};
    if (key.contains(QLatin1String("usb")) || key.contains(QLatin1String("u3v")))
        return {"usb", "u3v", "usbt", "usbtL", "usbtl", "usbt"};
    if (key.contains(QLatin1String("coaxpress")) || key.contains(QLatin1String("cxp")))
        return {"cxp", "coaxpress"};
    if (key.contains(QLatin1String("cameralinkhs")) || key.contains(QLatin1String("clhs")))
        return {"clhs", "cameralinkhs", "cl-hs"};
    if (key.contains(QLatin1String("cameralink")) || key.contains(QLatin1String("cl")))
        return {"cameralink", "cl", "cltl"};
    if (key.contains(QLatin1String("firewire")) || key.contains(QLatin1String("iidc")))
        return {"iidc", "firewire"};
    return {};
}

QStringList candidateFiles(const QStringList& searchDirs)
{
    QStringList files;
    for (const QString& folder : searchDirs) {
        QDir dir(folder);
        if (!dir.exists())
            continue;
        // Files are sorted by name within each folder, and folders keep the given order; a file
        // found through two folders appears twice.
        const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.cti")}, QDir::Files,
                                                        QDir::Name);
        for (const QFileInfo& entry : entries)
            files.append(entry.absoluteFilePath());
    }
    return files;
}

}  // namespace

QString ctiTransportKey(const CameraInfo& camera)
{
    if (camera.vendorName.contains(QLatin1String("corvane"), Qt::CaseInsensitive)
        && camera.modelName.contains(QLatin1String("simulator"), Qt::CaseInsensitive))
        return QStringLiteral("Simulator");
    if (!camera.interfaceType.isEmpty())
        return camera.interfaceType;
    return QStringLiteral("Other");
}

QString chooseCtiFile(const QString& transportKey, const QStringList& searchDirs)
{
    QStringList candidates = candidateFiles(searchDirs);
    if (candidates.isEmpty())
        return {};
    const QStringList tokens = transportTokens(transportKey.trimmed().toLower());
    // An unknown key such as "other" has no tokens: the alphabetically first full path wins.
    if (tokens.isEmpty()) {
        std::sort(candidates.begin(), candidates.end());
        return candidates.first();
    }
    QString best;
    QString bestName;
    int bestScore = INT_MIN;
    for (const QString& candidate : candidates) {
        const QString fileName = QFileInfo(candidate).fileName();
        const QString lowerName = fileName.toLower();
        int score = 0;
        // Each matching token adds 100, duplicates included. For "kestrausbtl.cti" under USB, the
        // hits are usb, usbt twice, usbtL and usbtl, giving 500, plus 5 for "kestra", so 505;
        // "u3v.cti" scores only 100.
        for (const QString& token : tokens) {
            if (lowerName.contains(token.toLower()))
                score += 100;
        }
        if (lowerName.contains(QLatin1String("kestra")))
            score += 5;
        // Scores are never negative, so the first candidate always replaces the INT_MIN start.
        // Equal scores with equal names keep the earlier folder's file.
        if (best.isEmpty() || score > bestScore || (score == bestScore && fileName < bestName)) {
            best = candidate;
            bestName = fileName;
            bestScore = score;
        }
    }
    return best;
}
