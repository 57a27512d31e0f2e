#include "tools/classifiers/TextPageFaces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include "platform/qt/QtTextMeasurer.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/PainterSettings.h"
#include "tools/textclassifier/TrainingFonts.h"

namespace {

constexpr int32_t kRegularWeight = 400;
constexpr int32_t kBoldWeight = 700;
// The size the faces' files are opened at to read their names and style.
constexpr double kProbePixels = 40.0;

// The painter's text-symbol rows and fonts whose face a document can set.
constexpr int32_t kTextSymbolFaces[] = {
    TextSymbolSetting::MultimeasureRests, TextSymbolSetting::Tuplets,    TextSymbolSetting::Dynamics,
    TextSymbolSetting::CodaMarkings,      TextSymbolSetting::Tempo,      TextSymbolSetting::Expression,
    TextSymbolSetting::MeasureNumbers,    TextSymbolSetting::OctavaFace, TextSymbolSetting::ChordFace,
};

// What tells one face from another: the advances and ink boxes of a few glyphs at the probe size (weight,
// width and slant all show in them).
std::vector<double> Fingerprint(const QRawFont& font) {
    const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("AaGgWw0@"));
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    std::vector<double> values;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const QRectF box = font.boundingRect(glyphs[i]);
        values.insert(values.end(), {advances[i].x(), box.left(), box.top(), box.width(), box.height()});
    }
    return values;
}

bool SameFace(const std::vector<double>& a, const std::vector<double>& b) {
    // Pixels at the probe size: the same outlines from another file of the face (Type 1 or OpenType) agree
    // far closer than this, and another weight, width or slant differs far more.
    constexpr double kTolerance = 0.05;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               return std::abs(x - y) <= kTolerance;
           });
}

// A description (family, weight, italic flag) that leads the drawing context to the face of the file: each
// style the font database lists under each of the file's family names is tried. False, with the faces
// tried, when none reaches it.
bool FindDescription(const QRawFont& file, const QStringList& families, tagLogFont& font,
                     std::string& tried) {
    const std::vector<double> wanted = Fingerprint(file);
    for (const QString& family : families) {
        for (const QString& style : QFontDatabase::styles(family)) {
            const QFont listed = QFontDatabase::font(family, style, int(kProbePixels));
            font.SetFaceName(family.toStdString());
            font.weight = listed.weight();
            font.italic = listed.style() == QFont::StyleNormal ? 0 : 1;
            QFont made = CQtTextMeasurer::MakeQFont(font);
            made.setPixelSize(int(kProbePixels));
            if (SameFace(Fingerprint(QRawFont::fromFont(made)), wanted))
                return true;
            tried += (tried.empty() ? "" : ", ") + (family + " " + style).toStdString();
        }
    }
    return false;
}

} // namespace

std::vector<std::string> LoadApplicationFont(const std::filesystem::path& file) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::vector<std::string>> loaded;
    std::lock_guard lock(mutex);
    const auto found = loaded.find(file);
    if (found != loaded.end())
        return found->second;
    std::vector<std::string> families;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
    if (id >= 0)
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            families.push_back(family.toStdString());
    loaded.emplace(file, families);
    return families;
}

std::vector<SPageFace> PainterTextFaces() {
    std::vector<std::string> faceNames;
    const auto note = [&faceNames](const std::string& name) {
        if (!name.empty() && std::find(faceNames.begin(), faceNames.end(), name) == faceNames.end())
            faceNames.push_back(name);
    };
    for (int i = 0; i < CETextStyleMgr::kStandardStyleCount; ++i)
        note(CETextStyleMgr::StandardStyle(i).GetFaceName());
    for (int32_t id : kTextSymbolFaces)
        note(TextSymbolDefaultFace(id));

    std::vector<SPageFace> faces;
    for (const std::string& faceName : faceNames) {
        for (const bool bold : {false, true}) {
            for (const bool italic : {false, true}) {
                SPageFace face;
                face.family = "painter";
                face.name = faceName + (bold ? " bold" : "") + (italic ? " italic" : "");
                face.font.SetFaceName(faceName);
                face.font.weight = bold ? kBoldWeight : kRegularWeight;
                face.font.italic = italic ? 1 : 0;
                faces.push_back(std::move(face));
            }
        }
    }
    return faces;
}

std::vector<SPageFace> DebianTextFaces(const std::filesystem::path& fontRoot,
                                       std::vector<std::string>& missing,
                                       std::vector<std::string>& unreachable) {
    std::vector<SPageFace> faces;
    for (const STrainingFont& training : FindTrainingFonts(fontRoot, missing)) {
        if (training.heldOut)
            continue;
        const QString path = QString::fromStdString(training.file.string());
        const QRawFont file(path, kProbePixels, QFont::PreferNoHinting);
        if (!file.isValid()) {
            unreachable.push_back(training.face + " (not a font Qt can read)");
            continue;
        }
        // The file's family names as the font database knows them: a face of a narrower width may go by a
        // family of its own ("DejaVu Sans Condensed") besides its typographic one ("DejaVu Sans").
        QStringList families;
        for (const std::string& family : LoadApplicationFont(training.file))
            families.append(QString::fromStdString(family));
        if (families.isEmpty())
            families.append(file.familyName());
        SPageFace face;
        face.family = training.family;
        face.name = training.face;
        std::string tried;
        if (!FindDescription(file, families, face.font, tried)) {
            unreachable.push_back(training.face + " (no description reaches it; tried " + tried + ")");
            continue;
        }
        faces.push_back(std::move(face));
    }
    return faces;
}
