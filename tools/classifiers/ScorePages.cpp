#include "tools/classifiers/ScorePages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <QImage>
#include <QPainter>

#include "platform/qt/QtDrawContext.h"
#include "platform/qt/QtTextMeasurer.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/model/DocumentContext.h"
#include "score/model/DocumentSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Score.h"
#include "tools/classifiers/GlyphRecordingContext.h"
#include "tools/classifiers/MeasureRepeatSigns.h"
#include "tools/pagemaker/PageRandom.h"

namespace {

// The document a score is imported into, as far as the model asks for one: object ids and the settings a
// new score document registers.
class CScorePageDocument : public CDocumentContext, public IPropertiesOwner {
public:
    CScorePageDocument() { RegisterDocumentSettings(*this); }
    CScore* GetScore() override { return &m_score; }
    ObjectIdCounter* GetIdCounter() override { return &m_ids; }
    IPropertiesOwner* GetSettings() override { return this; }

private:
    ObjectIdCounter m_ids{0};
    CScore m_score;
};

// A recorder that draws the glyphs only: strokes, fills and bitmaps are dropped, so that each glyph's ink
// stands apart from the staff lines, stems and beams it touches on the page.
class CGlyphsOnlyContext : public CGlyphRecordingContext {
public:
    using CGlyphRecordingContext::CGlyphRecordingContext;
    void FillRect(const DcRect&) override {}
    void FrameRect(const DcRect&) override {}
    void Line(int32_t, int32_t, int32_t, int32_t) override {}
    void Polygon(const std::vector<DcPoint>&) override {}
    void Ellipse(const DcRect&) override {}
    void PolyBezier(const std::vector<DcPoint>&) override {}
    void DrawTransparentBitmap(const CMonoBitmap&, int32_t, int32_t, int32_t, int32_t, ColorRef, int32_t,
                               int32_t) override {}
    void InvertPatternFill(const DcRect&, ColorRef) override {}
};

constexpr const char* kMusicXmlExtension = ".musicxml";

// The development set's resolution; the layout's page units are 1/9144 inch, the painter's zoom is percent.
constexpr double kPageDpi300 = 300.0;
constexpr double kPageUnitsPerInch = 9144.0;
constexpr double kZoom = kPageDpi300 * 100.0 / kPageUnitsPerInch;

// The music font's codes (MusicGlyphCodes) of the glyphs that stand for note heads and flags but have no
// kind of the truth: the breve, the longa's and the shaped heads; grace flags with a slash.
constexpr uint32_t kHeadsWithoutKind[] = {0x45, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8};

// The tallest text glyph that is a character of the page, in pixels: half an inch, a 36-point letter.
constexpr int32_t kMaxCharacterHeight = 150;

// How far from a staff, in spacings, a glyph still belongs to it.
constexpr double kStaffReachSpacings = 6.0;
// A note's accidental stands at most this many spacings left of its head, on the head's row; a key
// signature's stand apart from the heads.
constexpr double kAccidentalGapSpacings = 1.2;
// A chord's accidentals stand in at most this many columns before its heads.
constexpr int kAccidentalColumns = 4;

int CentreY2(const DcRect& box) {
    return box.top + box.bottom;
}

// The staff nearest a box's centre among every system's staves, within reach: (system, staff in it), or
// (-1, -1).
std::pair<int, int> NearestStaff(const std::vector<SRenderedSystem>& systems, const DcRect& box) {
    const double x = 0.5 * (box.left + box.right);
    const double y = 0.5 * CentreY2(box);
    std::pair<int, int> best{-1, -1};
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t s = 0; s < systems.size(); ++s) {
        for (size_t k = 0; k < systems[s].staves.size(); ++k) {
            const SRenderedStaff& staff = systems[s].staves[k];
            const double spacing = (staff.lineY[4] - staff.lineY[0]) / 4.0;
            if (x < staff.left - 2 * spacing || x > staff.right + 2 * spacing)
                continue;
            const double distance = y < staff.lineY[0]   ? staff.lineY[0] - y
                                    : y > staff.lineY[4] ? y - staff.lineY[4]
                                                         : 0.0;
            if (distance <= kStaffReachSpacings * spacing && distance < bestDistance) {
                bestDistance = distance;
                best = {int(s), int(k)};
            }
        }
    }
    return best;
}

const SRenderedStaff* StaffAt(const std::vector<SRenderedSystem>& systems, std::pair<int, int> at) {
    return at.first < 0 ? nullptr : &systems[size_t(at.first)].staves[size_t(at.second)];
}

// Whether a head stands on an accidental's row: its centre within the accidental's rows (a flat's bulb, where
// the head stands, lies low in its box).
bool OnTheRowOf(const SRenderedGlyph& head, const SRenderedGlyph& accidental, double spacing) {
    const double y = 0.5 * CentreY2(head.box);
    return y >= accidental.box.top - 0.25 * spacing && y <= accidental.box.bottom + 0.25 * spacing;
}

// Tells which accidentals are notes' (the others, standing before no head, are a key signature's): one
// with a head on its row starting within the accidental gap to its right, and one whose head on its row lies
// further right, behind other accidentals of notes (the columns of a chord's accidentals). A key
// signature's accidentals stand further from the first head than a note's.
std::vector<bool> NotesAccidentals(const std::vector<SRenderedGlyph>& candidates,
                                   const std::vector<double>& spacings) {
    std::vector<bool> ofNote(candidates.size(), false);
    const auto isHead = [](const SRenderedGlyph& glyph) { return glyph.kind.rfind("notehead", 0) == 0; };
    for (size_t i = 0; i < candidates.size(); ++i) {
        const SRenderedGlyph& accidental = candidates[i];
        if (spacings[i] <= 0.0)
            continue;
        ofNote[i] = std::any_of(candidates.begin(), candidates.end(), [&](const SRenderedGlyph& head) {
            return isHead(head) && head.box.left >= accidental.box.left &&
                   head.box.left - accidental.box.right <= kAccidentalGapSpacings * spacings[i] &&
                   OnTheRowOf(head, accidental, spacings[i]);
        });
    }
    // The chord's further columns: each pass reaches one column further left.
    for (int pass = 0; pass < kAccidentalColumns; ++pass) {
        std::vector<bool> next = ofNote;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const SRenderedGlyph& accidental = candidates[i];
            if (ofNote[i] || spacings[i] <= 0.0)
                continue;
            for (size_t j = 0; j < candidates.size() && !next[i]; ++j) {
                const SRenderedGlyph& between = candidates[j];
                if (!ofNote[j] || between.box.left < accidental.box.right - 0.25 * spacings[i] ||
                    between.box.left - accidental.box.right > kAccidentalGapSpacings * spacings[i])
                    continue;
                next[i] = std::any_of(candidates.begin(), candidates.end(), [&](const SRenderedGlyph& head) {
                    return isHead(head) && head.box.left >= between.box.left &&
                           head.box.left - between.box.right <= kAccidentalGapSpacings * spacings[i] &&
                           OnTheRowOf(head, accidental, spacings[i]);
                });
            }
        }
        ofNote = std::move(next);
    }
    return ofNote;
}

// Whether a dot belongs to a note or rest: an augmentation dot right of a head or rest on about its row, or
// a staccato dot above or below a head. The dots of repeat barlines belong to neither and are not the
// truth's dots.
bool DotOfANote(const SRenderedGlyph& dot, const std::vector<SRenderedGlyph>& candidates, double spacing) {
    const double x = 0.5 * (dot.box.left + dot.box.right);
    const double y = 0.5 * CentreY2(dot.box);
    return std::any_of(candidates.begin(), candidates.end(), [&](const SRenderedGlyph& note) {
        const bool head = note.kind.rfind("notehead", 0) == 0;
        if (!head && note.kind.rfind("rest-", 0) != 0)
            return false;
        const double noteY = 0.5 * CentreY2(note.box);
        const bool augmentation = dot.box.left >= note.box.right &&
                                  dot.box.left - note.box.right <= 2 * spacing &&
                                  std::abs(noteY - y) <= spacing;
        const bool staccato = head && x >= note.box.left - 0.5 * spacing &&
                              x <= note.box.right + 0.5 * spacing && std::abs(noteY - y) <= 3 * spacing;
        return augmentation || staccato;
    });
}

// The staves of a painted page from the painter's records: each five-line staff's lines (a line's pixels
// are centred on its staff position's row) and its ends, grouped into systems by their first staves.
std::vector<SRenderedSystem> PageSystems(const CScorePainter& painter, int page) {
    std::vector<SRenderedSystem> systems;
    const PainterPageRecord& record = painter.GetPages()[size_t(page)];
    for (const PainterStaffRecord& staff : record.staffs) {
        if ((staff.flags & 1) != 0 || systems.empty())
            systems.emplace_back();
        // A five-line staff runs from position 8 (top line) down to 0 in steps of two.
        if (staff.topCode - staff.bottomCode != 8 || staff.spacing <= 0)
            continue;
        SRenderedStaff lines;
        for (int i = 0; i < 5; ++i)
            lines.lineY[size_t(i)] = double(staff.topY) + double(i) * staff.spacing;
        lines.left = painter.Dev(staff.originX);
        lines.right = painter.Dev(int64_t(staff.originX) + staff.width);
        systems.back().staves.push_back(lines);
    }
    std::erase_if(systems, [](const SRenderedSystem& system) { return system.staves.empty(); });
    return systems;
}

} // namespace

std::vector<std::filesystem::path> FindMusicXmlFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code kind;
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (it->is_regular_file(kind) && extension == kMusicXmlExtension)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool MusicGlyphKind(uint32_t code, SMusicGlyphKind& kind) {
    static const std::map<uint32_t, SMusicGlyphKind> kKinds = {
        {0x4D, {"notehead-solid", ""}},
        {0x4F, {"notehead-open", ""}},
        {0x44, {"notehead-whole", ""}},
        {0x5B, {"notehead-solid", ""}}, // a cue-sized (grace) head
        {0x46, {"flag", "1"}},
        {0x47, {"flag", "2"}},
        {0x48, {"flag", "3"}},
        {0x49, {"flag", "4"}},
        {0x4A, {"flag", "5"}},
        {0x54, {"flag", "1"}},
        {0x55, {"flag", "2"}},
        {0x56, {"flag", "3"}},
        {0x57, {"flag", "4"}},
        {0x58, {"flag", "5"}},
        {0x3A, {"flag", "1"}},
        {0x3B, {"flag", "1"}},
        {0xB4, {"flag", "2"}},
        {0xB5, {"flag", "2"}},
        {0xB6, {"flag", "3"}},
        {0xB7, {"flag", "3"}},
        {0x61, {"rest-whole", ""}},
        {0x63, {"rest-half", ""}},
        {0x64, {"rest-quarter", ""}},
        {0x65, {"rest-8th", ""}},
        {0x66, {"rest-16th", ""}},
        {0x67, {"rest-32nd", ""}},
        {0x72, {"accidental-sharp", ""}},
        {0x73, {"accidental-double-sharp", ""}},
        {0x74, {"accidental-flat", ""}},
        {0x75, {"accidental-double-flat", ""}},
        {0x76, {"accidental-natural", ""}},
        {0x6F, {"clef-G", ""}},
        {0x70, {"clef-F", ""}},
        {0x71, {"clef-C", ""}},
        {0x6C, {"clef-G", ""}},
        {0x6D, {"clef-F", ""}},
        {0x6E, {"clef-C", ""}},
        {0x6A, {"time-common", ""}},
        {0x6B, {"time-cut", ""}},
        {0x42, {"dot", ""}},
        {0x9B, {"trill", ""}},
        {0x4B, {"pedal-start", ""}}, // "Ped."
        {0x59, {"pedal-stop", ""}},  // the release star
        {0x7E, {"segno", ""}},
        {0x7D, {"coda", ""}},
        {0x7C, {"fermata", ""}},
        {0x7A, {"fermata", ""}},
        {0x8B, {"measure-repeat", ""}},
    };
    if (code >= 0x30 && code <= 0x39) {
        kind = {"time-digit", std::string(1, char('0' + (code - 0x30)))};
        return true;
    }
    const auto found = kKinds.find(code);
    if (found == kKinds.end())
        return false;
    kind = found->second;
    return true;
}

std::vector<SRenderedGlyph> ScoreTruthCandidates(const std::vector<SRecordedGlyph>& glyphs,
                                                 const std::vector<SRenderedSystem>& systems,
                                                 std::vector<std::string>& incomplete) {
    const auto addIncomplete = [&](const std::string& family) {
        if (std::find(incomplete.begin(), incomplete.end(), family) == incomplete.end())
            incomplete.push_back(family);
    };
    std::vector<SRenderedGlyph> candidates;
    for (const SRecordedGlyph& recorded : glyphs) {
        SRenderedGlyph glyph;
        glyph.box = recorded.box;
        if (recorded.font.GetFaceName() != kMusicFontFace) {
            // The system brace is a text font's '{' stretched over the staves: not a character of the nets.
            if (TruthGlyphOf(recorded, glyph) && glyph.box.bottom - glyph.box.top <= kMaxCharacterHeight)
                candidates.push_back(glyph);
            continue;
        }
        if (recorded.character < kMusicFontCodeBase)
            continue; // the music font's own letters (dynamics): not characters of the nets
        const uint32_t code = uint32_t(recorded.character - kMusicFontCodeBase);
        SMusicGlyphKind kind;
        if (!MusicGlyphKind(code, kind)) {
            if (std::find(std::begin(kHeadsWithoutKind), std::end(kHeadsWithoutKind), code) !=
                std::end(kHeadsWithoutKind))
                addIncomplete("notehead");
            continue;
        }
        glyph.kind = kind.kind;
        glyph.text = kind.text;
        const std::pair<int, int> at = NearestStaff(systems, glyph.box);
        glyph.staff = at.second;
        const SRenderedStaff* staff = StaffAt(systems, at);
        if (glyph.kind == "time-digit") {
            // Digits inside a staff are its time signature's; others (tuplets, counts) are digits alone.
            const double spacing = staff != nullptr ? (staff->lineY[4] - staff->lineY[0]) / 4.0 : 0.0;
            const double y = 0.5 * CentreY2(glyph.box);
            if (staff == nullptr || y < staff->lineY[0] - 0.5 * spacing ||
                y > staff->lineY[4] + 0.5 * spacing) {
                glyph = SRenderedGlyph();
                glyph.box = recorded.box;
                glyph.character = kind.text[0];
                glyph.musicDigit = true;
            }
        }
        candidates.push_back(glyph);
    }
    // Accidentals that stand before no head are a key signature's.
    std::vector<double> spacings(candidates.size(), 0.0);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const SRenderedStaff* staff = StaffAt(systems, NearestStaff(systems, candidates[i].box));
        if (candidates[i].kind.rfind("accidental-", 0) == 0 && staff != nullptr)
            spacings[i] = (staff->lineY[4] - staff->lineY[0]) / 4.0;
    }
    const std::vector<bool> ofNote = NotesAccidentals(candidates, spacings);
    for (size_t i = 0; i < candidates.size(); ++i) {
        SRenderedGlyph& glyph = candidates[i];
        const bool single = glyph.kind == "accidental-sharp" || glyph.kind == "accidental-flat" ||
                            glyph.kind == "accidental-natural";
        if (spacings[i] > 0.0 && single && !ofNote[i])
            glyph.kind = "key-" + glyph.kind.substr(std::string("accidental-").size());
    }
    // Dots of no note (a repeat barline's) are left out.
    std::vector<SRenderedGlyph> kept;
    for (const SRenderedGlyph& glyph : candidates) {
        const SRenderedStaff* staff = StaffAt(systems, NearestStaff(systems, glyph.box));
        if (glyph.kind != "dot" ||
            (staff != nullptr && DotOfANote(glyph, candidates, (staff->lineY[4] - staff->lineY[0]) / 4.0)))
            kept.push_back(glyph);
    }
    candidates = std::move(kept);
    std::sort(incomplete.begin(), incomplete.end());
    return candidates;
}

bool RenderScorePages(const std::filesystem::path& file, const std::string& idPrefix,
                      const std::string& split, uint64_t scoreSeed, std::vector<SRenderedPage>& pages,
                      std::string& error) {
    pages.clear();
    CQtTextMeasurer measurer;
    CScorePageDocument document;
    CScore* score = document.GetScore();
    std::string message;
    if (!score->ImportMusicXml(&document, file, &measurer, &message)) {
        error =
            file.string() + ": the MusicXML import cannot read it" + (message.empty() ? "" : ": " + message);
        return false;
    }
    // Bars the generator wrote out as a repeat of the bar before are printed as the measure-repeat sign.
    MarkMeasureRepeats(*score);
    CScorePainter painter(&score->GetTextStyles());
    painter.SetDocument(&document);
    painter.SetZoom(kZoom);
    score->CollectPageLayouts(painter, kLayoutSingle);
    for (int index = 0; index < score->GetPageCount(); ++index) {
        SRenderedPage& page = pages.emplace_back();
        page.pageId = idPrefix + "-p" + std::to_string(index + 1);
        page.split = split;
        page.seed = StreamSeed(scoreSeed, uint64_t(index));
        const DcRect sheet = painter.GetPageSheetRect(index);
        const int32_t width = sheet.right - sheet.left;
        const int32_t height = sheet.bottom - sheet.top;
        QImage painted(width, height, QImage::Format_Grayscale8);
        QImage glyphsAlone(width, height, QImage::Format_Grayscale8);
        if (width <= 0 || height <= 0 || painted.isNull() || glyphsAlone.isNull()) {
            error = page.pageId + ": no page of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels can be made";
            return false;
        }
        std::vector<SRecordedGlyph> glyphs;
        for (QImage* image : {&painted, &glyphsAlone}) {
            image->fill(Qt::white);
            QPainter qp(image);
            CQtDrawContext qt(qp, false);
            CGlyphRecordingContext whole(qt);
            CGlyphsOnlyContext alone(qt);
            CGlyphRecordingContext& recorder = image == &painted ? whole : alone;
            painter.Begin(&recorder, true, true);
            score->GetPage(index)->Draw(painter, index, false);
            // The page's layout leaves a repeating measure empty: its sign is painted here.
            DrawMeasureRepeatSigns(painter, *score->GetPage(index));
            painter.End();
            if (image == &painted)
                glyphs = recorder.Glyphs();
        }
        page.systems = PageSystems(painter, index);
        // Ties and slurs are curves, not glyphs: the truth never holds them.
        page.incomplete = {"slur", "tie"};
        const std::vector<SRenderedGlyph> candidates =
            ScoreTruthCandidates(glyphs, page.systems, page.incomplete);
        if (!MakeRenderedScorePage(painted, glyphsAlone, candidates, page, error))
            return false;
    }
    return true;
}
