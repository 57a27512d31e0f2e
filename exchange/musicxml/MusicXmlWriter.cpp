/*
 * Exports one part of a score: the run's state is reset, the divisions are fixed, the staves are
 * grouped into score parts, and the header, part list and part elements are appended to one
 * in-memory XML text that is saved last. A problem met while writing does not stop the walk; the
 * first message is kept and checked once before saving, so a failed run leaves no file. The part
 * list has to come before the part elements, because it fills the instrument ids, declared keys
 * and percussion flag of the shared score-part records that the measure code receives.
 */
#include "exchange/musicxml/MusicXmlWriter.h"

#include <ctime>

#include "exchange/musicxml/XmlTextWriter.h"
#include "midi/model/MidiInstrument.h"
#include "platform/ProgressDlg.h"
#include "score/layout/PageTemplateSet.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

namespace {

constexpr std::string_view kDoctype =
    R"(score-partwise PUBLIC "-//Recordare//DTD MusicXML 2.0 Partwise//EN" )"
    R"("http://www.musicxml.org/dtds/partwise.dtd")";
constexpr std::string_view kSoftware = "Quillora Z5 Keys Vuvozav";
// Bracket-group flags of a staff: bit 0x100 joins it to the staff above as one instrument, bit 0x200 starts
// a new group.
constexpr uint32_t kJoinsGroup = 0x100;
constexpr uint32_t kStartsGroup = 0x200;
// One tenth of the file's scaling (40 tenths = 6 mm) in page units (1/9144 inch).
constexpr double kPageUnitsPerTenth = 54.0;

void LocalDate(int& year, int& month, int& day) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A failed conversion yields 0 for all three values, which the encoding date then shows as
    // 0000-00-00.
    if (!localtime_r(&now, &local)) {
        year = month = day = 0;
        return;
    }
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

// A null type leaves the attribute out. Page units are divided into tenths as reals, so a margin
// of 540 gives 10 and one of 81 gives 1.5.
void WriteMargins(CXmlTextWriter& xml, const CPageTemplate& page, const char* type) {
    xml.StartElement("page-margins", false, true);
    if (type)
        xml.WriteAttribute("type", std::string_view(type));
    xml.CloseStartTag();
    xml.WriteElement("left-margin", page.leftMargin / kPageUnitsPerTenth);
    xml.WriteElement("right-margin", page.rightMargin / kPageUnitsPerTenth);
    xml.WriteElement("top-margin", page.topMargin / kPageUnitsPerTenth);
    xml.WriteElement("bottom-margin", page.bottomMargin / kPageUnitsPerTenth);
    xml.EndElement();
}

} // namespace

// The score is held by plain pointer and not owned, so it must outlive the last Write. A null
// score is accepted here and makes Write fail with its "no part" message.
CMusicXmlWriter::CMusicXmlWriter(CScore* score, std::filesystem::path path)
    : m_score(score), m_path(std::move(path)), m_dateSource(LocalDate) {
    // The page, system and staff geometry that the print elements read must be current.
    if (m_score)
        m_score->RelayoutPages();
}

CMusicXmlWriter::~CMusicXmlWriter() = default;

// Index 1 turns "song.xml" into "song_part2.xml", "a.b.xml" into "a.b_part2.xml" and ".xml" into
// ".xml_part2". The index is widened before 1 is added, so the largest int does not overflow.
std::filesystem::path CMusicXmlWriter::GetPartPath(const std::filesystem::path& path, int partIndex) {
    const std::string suffix = "_part" + std::to_string(int64_t(partIndex) + 1);
    std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    // A name that is only an extension (".xml") keeps the dot as the start of its name.
    if (dot == std::string::npos || dot == 0)
        name += suffix;
    else
        name.insert(dot, suffix);
    return path.parent_path() / name;
}

std::vector<std::unique_ptr<tagXmlScorePart>> CMusicXmlWriter::CollectScoreParts(const CPart& part) {
    std::vector<std::unique_ptr<tagXmlScorePart>> result;
    const CSystemManager* grid = part.GetSystemManager();
    if (!grid)
        return result;
    // Stays set until a staff is really added. Staves with flags 0, 0x100 and 0x300 give P1 with
    // the first two and P2 with the third.
    bool newGroup = true;
    for (int row = 0; row < grid->GetStaffCount(); ++row) {
        CStaff* staff = grid->GetStaff(row);
        if (!staff)
            continue;
        const uint32_t flags = staff->GetGroupFlags();
        if ((flags & kJoinsGroup) == 0 || (flags & kStartsGroup) != 0)
            newGroup = true;
        // This test must follow the flag test: an ossia staff that opens a group passes the
        // opening on to the next written staff, even when that staff itself has the join bit.
        if (staff->GetOssiaKind() == 1 || staff->GetOssiaKind() == 2)
            continue;
        if (newGroup || result.empty()) {
            auto scorePart = std::make_unique<tagXmlScorePart>();
            scorePart->id = "P" + std::to_string(result.size() + 1);
            result.push_back(std::move(scorePart));
        }
        // A score part is created just before its first staff is added here, so later code can
        // call front() on its staves.
        result.back()->staves.push_back(staff);
        newGroup = false;
    }
    return result;
}

// A message already present wins, so the text names the earliest problem although writing goes on.
// Part index 1 and measure 5 read "part 2, measure 5"; without a part the number is 0.
void CMusicXmlWriter::Fail(const std::string& text, int32_t measureNumber) {
    if (!m_message.empty())
        return;
    std::string where = "part " + std::to_string(m_part ? m_part->GetPartIndex() + 1 : 0);
    if (measureNumber != 0)
        where += ", measure " + std::to_string(measureNumber);
    m_message = "The MusicXML file cannot hold this score (" + where + "): " + text;
}

// On false the caller leaves the text out and carries on; the recorded message is what makes Write
// fail later. The measure number is still 0 in the header and part list, so their messages name
// the part alone.
bool CMusicXmlWriter::CheckText(const std::string& text) {
    if (CXmlTextWriter::IsXmlText(text))
        return true;
    Fail("a text holds a character that XML does not allow", m_measureNumber);
    return false;
}

bool CMusicXmlWriter::Write(CProgressDlg* progress, int partIndex) {
    // A phase of one step of its own inside the caller's step, done and closed on every path.
    struct SPhase {
        CProgressDlg* dialog;
        explicit SPhase(CProgressDlg* d) : dialog(d) {
            if (dialog)
                dialog->BeginPhase(1);
        }
        // Runs on each return of Write, early failures included, so the caller's progress phases
        // stay balanced. Copying is deleted because a copy would close the phase twice.
        ~SPhase() {
            if (dialog) {
                dialog->Step(1);
                dialog->EndPhase();
            }
        }
        SPhase(const SPhase&) = delete;
        SPhase& operator=(const SPhase&) = delete;
    } phase(progress);
    // Must be emptied first: Fail ignores new messages while one is present, and a leftover from
    // an earlier run would make this one fail.
    m_message.clear();
    m_documentText.clear();
    m_lyricState.clear();
    m_beamStaves.clear();
    m_measureNumber = 0;
    m_part = m_score ? m_score->GetPart(partIndex) : nullptr;
    if (!m_part || !m_part->GetSystemManager()) {
        m_message = "The score has no part " + std::to_string(int64_t(partIndex) + 1) + " to write.";
        return false;
    }

    const int64_t resolution = m_part->GetDurationGcd();
    // A resolution of 4 gives 40 divisions. One already above the limit is not multiplied, which
    // rules out 64-bit overflow, and the next test refuses it; 300000000 passes here but fails
    // there as 3000000000.
    m_divisions = resolution > INT32_MAX ? resolution : resolution * 10;
    if (m_divisions > INT32_MAX) {
        Fail("its notes need more than 2147483647 divisions of a quarter note");
        return false;
    }
    m_scoreParts = CollectScoreParts(*m_part);
    if (m_scoreParts.empty()) {
        Fail("no staff of the part can be written (the part has no staves, or ossia staves only)");
        return false;
    }

    CXmlTextWriter xml;
    WriteHeader(xml, *m_part);
    WritePartList(xml);
    for (const std::unique_ptr<tagXmlScorePart>& scorePart : m_scoreParts)
        WritePart(xml, *scorePart);
    xml.EndElement(); // score-partwise
    // Stored before the message is checked, so the text can be read even when the run fails.
    m_documentText = xml.GetText();
    // The keys are pointers to beams of the score, so they are not kept past the run.
    m_beamStaves.clear();
    if (!m_message.empty())
        return false;

    const std::filesystem::path target =
        m_score->GetPartCount() < 2 ? m_path : GetPartPath(m_path, partIndex);
    std::error_code error;
    // The overload with an error code does not throw; if the query itself fails it answers false
    // and Save decides the outcome.
    if (std::filesystem::is_directory(target, error)) {
        m_message = "The file " + target.string() + " cannot be written: a folder has that name.";
        return false;
    }
    if (!xml.Save(target)) {
        m_message = "The file " + target.string() + " could not be written.";
        return false;
    }
    return true;
}

void CMusicXmlWriter::WriteHeader(CXmlTextWriter& xml, const CPart& part) {
    xml.WriteDeclaration(false);
    xml.WriteDoctype(kDoctype);
    // The root element stays open when this method returns; Write ends it after the last part.
    xml.StartElement("score-partwise", false, true);
    xml.WriteAttribute("version", std::string_view("2.0"));
    xml.CloseStartTag();
    if (CheckText(m_score->GetTitle()))
        xml.WriteElement("movement-title", m_score->GetTitle());
    WriteIdentification(xml);
    WriteDefaults(xml, part);
}

void CMusicXmlWriter::WriteIdentification(CXmlTextWriter& xml) {
    xml.StartElement("identification");
    xml.StartElement("creator", false, true);
    xml.WriteAttribute("type", std::string_view("composer"));
    xml.CloseStartTag();
    if (CheckText(m_score->GetComposer()))
        xml.WriteText(m_score->GetComposer());
    xml.EndElement();
    xml.StartElement("encoding");
    xml.WriteElement("software", kSoftware);
    int year = 0, month = 0, day = 0;
    // An empty date source leaves the zeros in place instead of being called.
    if (m_dateSource)
        m_dateSource(year, month, day);
    // Three ints of at most 11 characters, two hyphens and the terminator need 36 bytes, so even
    // odd values from a date source fit.
    char date[48];
    std::snprintf(date, sizeof date, "%04i-%02i-%02i", year, month, day);
    xml.WriteElement("encoding-date", std::string_view(date));
    for (const char* element : {"new-system", "new-page"}) {
        xml.StartElement("supports", true, true);
        xml.WriteAttribute("attribute", std::string_view(element));
        xml.WriteAttribute("element", std::string_view("print"));
        xml.WriteAttribute("type", std::string_view("yes"));
        xml.WriteAttribute("value", std::string_view("yes"));
        xml.CloseStartTag();
    }
    xml.EndElement(); // encoding
    xml.EndElement(); // identification
}

void CMusicXmlWriter::WriteDefaults(CXmlTextWriter& xml, const CPart& part) {
    xml.StartElement("defaults");
    xml.StartElement("scaling");
    xml.WriteElement("millimeters", 6.0);
    xml.WriteElement("tenths", int64_t(40));
    xml.EndElement();
    const CPageTemplateSet& templates = part.GetPageTemplates();
    const int32_t mode = templates.GetMode();
    // In recognition mode no page layout is written here. Facing pages take the sheet size from
    // the left page but write the margins of both pages.
    if (mode != CPageTemplateSet::ModeFromRecognition) {
        const bool facing =
            mode == CPageTemplateSet::ModeFacing || mode == CPageTemplateSet::ModeFacingWithHeader;
        CPageTemplate size;
        if (facing)
            size = templates.GetFixedTemplate(CPageTemplateSet::kLeftPage);
        else if (mode == CPageTemplateSet::ModeCenterOnPage && !templates.GetPageTemplates().empty())
            size = templates.GetTemplate(0);
        else
            size = templates.GetFixedTemplate(CPageTemplateSet::kAllPages);
        xml.StartElement("page-layout");
        xml.WriteElement("page-height", size.height / kPageUnitsPerTenth);
        xml.WriteElement("page-width", size.width / kPageUnitsPerTenth);
        if (facing) {
            // Odd page numbers are right-hand pages.
            WriteMargins(xml, templates.GetFixedTemplate(CPageTemplateSet::kRightPage), "odd");
            WriteMargins(xml, templates.GetFixedTemplate(CPageTemplateSet::kLeftPage), "even");
        } else {
            WriteMargins(xml, size, "both");
        }
        xml.EndElement();
    }
    xml.EndElement(); // defaults
}

void CMusicXmlWriter::WritePartList(CXmlTextWriter& xml) {
    xml.StartElement("part-list");
    for (const std::unique_ptr<tagXmlScorePart>& scorePart : m_scoreParts) {
        const CStaff* first = scorePart->staves.front();
        xml.StartElement("score-part", false, true);
        xml.WriteAttribute("id", std::string_view(scorePart->id));
        xml.CloseStartTag();
        std::string name = first->GetName();
        std::string abbreviation = first->GetAbbreviation();
        // The two hands of a piano become one score part, which is named after the instrument and
        // not after its first staff.
        if (name == "PianoR" || name == "PianoL") {
            name = "Piano";
            abbreviation = "Pno";
        }
        if (CheckText(name))
            xml.WriteElement("part-name", name);
        if (CheckText(abbreviation))
            xml.WriteElement("part-abbreviation", abbreviation);
        // The first staff decides for the whole group, whatever the staves below it are.
        scorePart->percussion = first->IsPercussion();
        if (scorePart->percussion)
            WritePercussionInstruments(xml, *scorePart);
        else
            WriteVoiceInstruments(xml, *scorePart);
        xml.EndElement();
    }
    xml.EndElement();
}

void CMusicXmlWriter::WriteVoiceInstruments(CXmlTextWriter& xml, tagXmlScorePart& scorePart) {
    // Sound assignments are looked up without creating any, so the export changes no instrument.
    std::vector<std::pair<const CMidiInstrument*, std::string>> declared;
    for (size_t d = 0; d < scorePart.staves.size(); ++d) {
        const CStaff* staff = scorePart.staves[d];
        for (int v = 0; v < 4; ++v) {
            if (!staff->UsesVoice(v))
                continue;
            const CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(v);
            if (!instrument)
                continue;
            std::string id;
            // Voices that share one sound assignment, compared by address, share one id. If staff
            // 0 voice 0 and staff 1 voice 2 of P1 do, both map entries, keys 0 and 6, hold
            // "P1-S0V0".
            for (const auto& [known, knownId] : declared) {
                if (known == instrument)
                    id = knownId;
            }
            if (id.empty()) {
                id = scorePart.id + "-S" + std::to_string(d) + "V" + std::to_string(v);
                declared.emplace_back(instrument, id);
                xml.StartElement("score-instrument", false, true);
                xml.WriteAttribute("id", std::string_view(id));
                xml.CloseStartTag();
                const std::string name = staff->GetVoiceInstrumentName(v);
                if (CheckText(name))
                    xml.WriteElement("instrument-name", name);
                xml.EndElement();
            }
            scorePart.voiceInstrumentIds[int(d) * 4 + v] = id;
        }
    }
    // A second pass, because the format wants all score-instrument elements ahead of the
    // midi-instrument elements.
    for (const auto& [instrument, id] : declared) {
        xml.StartElement("midi-instrument", false, true);
        xml.WriteAttribute("id", std::string_view(id));
        xml.CloseStartTag();
        // The masks keep the values in range before the shift to counting from 1: channels 0 to 15
        // become 1 to 16 and programs 0 to 127 become 1 to 128.
        xml.WriteElement("midi-channel", int64_t(instrument->GetChannel() & 0x0F) + 1);
        xml.WriteElement("midi-program", int64_t(instrument->GetProgram() & 0x7F) + 1);
        // Scales 0..127 to 0..100 and drops the fraction, so 64 gives 50.
        xml.WriteElement("volume", int64_t(double(instrument->GetVolume()) * 100.0 / 127.0));
        // Maps 0 to -90 and 127 to 90. The cast cuts toward zero, so 63 and 64 both give the
        // centre, 0.
        xml.WriteElement("pan", int64_t((double(instrument->GetPan()) - 63.5) * 90.0 / 63.5));
        xml.EndElement();
    }
}

void CMusicXmlWriter::WritePercussionInstruments(CXmlTextWriter& xml, tagXmlScorePart& scorePart) {
    // One table collects the keys of all staves, so a key used on two staves is declared once.
    uint8_t used[128] = {};
    for (const CStaff* staff : scorePart.staves)
        staff->MarkUsedKeys(used);
    for (int key = 0; key < 128; ++key) {
        if (!used[key])
            continue;
        scorePart.declaredKeys[size_t(key)] = true;
        xml.StartElement("score-instrument", false, true);
        xml.WriteAttribute("id", std::string_view(scorePart.id + "-M" + std::to_string(key)));
        xml.CloseStartTag();
        // The name and the unpitched number count from 1 while the id keeps the raw key: key 35
        // gives "P1-M35", "MIDI36" and 36.
        xml.WriteElement("instrument-name", std::string_view("MIDI" + std::to_string(key + 1)));
        xml.EndElement();
    }
    for (int key = 0; key < 128; ++key) {
        if (!used[key])
            continue;
        xml.StartElement("midi-instrument", false, true);
        xml.WriteAttribute("id", std::string_view(scorePart.id + "-M" + std::to_string(key)));
        xml.CloseStartTag();
        xml.WriteElement("midi-channel", int64_t(10));
        xml.WriteElement("midi-program", int64_t(1));
        xml.WriteElement("midi-unpitched", int64_t(key + 1));
        xml.EndElement();
    }
}

void CMusicXmlWriter::WritePart(CXmlTextWriter& xml, tagXmlScorePart& scorePart) {
    // A word left open at the end of one score part must not continue into the next.
    m_lyricState.clear();
    xml.WriteSeparatorComment();
    xml.StartElement("part", false, true);
    xml.WriteAttribute("id", std::string_view(scorePart.id));
    xml.CloseStartTag();
    const CStaff* first = scorePart.staves.front();
    scorePart.voicesUsed.clear();
    for (int v = 0; v < 4; ++v) {
        if (first->UsesVoice(v))
            scorePart.voicesUsed.push_back(v);
    }
    // The first staff sets the number of measures; the other staves are looked up by the same
    // index.
    for (int i = 0; i < first->GetMeasureCount(); ++i)
        WriteMeasure(xml, scorePart, i);
    xml.EndElement();
}
