// Measures of the MusicXML writer: the measure elements of one system, their print element, the
// attributes (divisions, keys, times, staves, clefs, staff details, transposition, measure styles), the
// barlines with repeats and endings, and the walk over each staff's chunks that keeps the file's time
// cursor right with backup and forward.

#include <algorithm>

#include "exchange/musicxml/MusicXmlWriter.h"
#include "exchange/musicxml/XmlTextWriter.h"
#include "midi/model/MidiInstrument.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

constexpr uint32_t kTagEvent = MakeTag("vert");
// The page units of one tenth (40 tenths = 6 mm).
constexpr int64_t kPageUnitsPerTenth = 54;
// Real twin of the integer above. Page sizes and page margins keep their fractions through it,
// while widths, system margins and distances are divided as integers: 100 units give 1 there, not
// 1.85.
constexpr double kPageUnitsPerTenthReal = 54.0;

// Answers null for a staff position past the end and passes on whatever GetMeasure gives, so
// callers test the result before using it.
CMeasure* MeasureOf(const tagXmlScorePart& scorePart, size_t j, int i) {
    return j < scorePart.staves.size() ? scorePart.staves[j]->GetMeasure(i) : nullptr;
}

// Ending numbers of a mask: n + 1 for every set bit n, ascending, joined by ", ".
std::string EndingNumbers(uint32_t mask) {
    // Mask 0x5 gives "1, 3". Mask 0 gives an empty text, so callers test for it before writing an
    // ending.
    std::string text;
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask & (1u << bit)) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(bit + 1);
    }
    return text;
}

bool SameKey(const CKeySignatureChunk* a, const CKeySignatureChunk* b) {
    const int32_t countA = a ? a->GetEffectiveCount() : 0;
    const int32_t countB = b ? b->GetEffectiveCount() : 0;
    // A missing key and a key of no accidentals count as the same, whatever the kind of the
    // latter. Beyond that, both keys must exist and agree in count and kind.
    if (countA == 0 && countB == 0)
        return true;
    return a && b && countA == countB && a->GetKind() == b->GetKind();
}

// Sharps count up and flats down: two sharps give 2, three flats give -3. No key, or a key of
// another kind, gives 0.
int32_t Fifths(const CKeySignatureChunk* key) {
    if (!key)
        return 0;
    if (key->GetKind() == CKeySignatureChunk::kSharps)
        return key->GetEffectiveCount();
    if (key->GetKind() == CKeySignatureChunk::kFlats)
        return -key->GetEffectiveCount();
    return 0;
}

// A whole-measure rest: a vertical event that is the measure's only one, holds at most one note head and
// whose first chunk is an undotted whole rest. It is written as one whole rest over the measure's duration (a
// reader then sees the bar's rest, whatever the time signature), not left to the forward at the measure's
// end, which readers take for an empty bar.
bool IsLoneWholeRest(const CVerticalEventChunk& event, int eventCount) {
    if (eventCount != 1)
        return false;
    int heads = 0;
    const CDurationChunk* first = nullptr;
    for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
        const CDurationChunk* chunk = event.GetVoiceChunk(v);
        if (!chunk)
            continue;
        // The lowest occupied slot decides; the rest test below looks at this chunk alone.
        if (!first)
            first = chunk;
        if (const auto* chord = dynamic_cast<const CStemChunk*>(chunk))
            heads += chord->GetNoteCount();
    }
    return heads <= 1 && first && first->GetTag() == CRestChunk::kTag && first->GetDots() == 0 &&
           first->GetNoteValue() == CDurationChunk::kWhole;
}

// Diatonic steps of a chromatic transposition -11..11.
constexpr int kDiatonicOfChromatic[23] = {-6, -6, -5, -5, -4, -3, -3, -2, -2, -1, -1, 0,
                                          1,  1,  2,  2,  3,  4,  4,  5,  5,  6,  6};

} // namespace

// The sign picks the element, since the duration itself is written as a positive number: -80
// becomes a backup of 80. Zero writes nothing. The caller's cursor is not touched, so each caller
// has to move its own.
void CMusicXmlWriter::WriteBackupForward(CXmlTextWriter& xml, int64_t amount) {
    if (amount == 0)
        return;
    xml.StartElement(amount < 0 ? "backup" : "forward");
    xml.WriteElement("duration", amount < 0 ? -amount : amount);
    xml.EndElement();
}

void CMusicXmlWriter::WriteMeasure(CXmlTextWriter& xml, tagXmlScorePart& scorePart, int i) {
    const CMeasure* firstMeasure = MeasureOf(scorePart, 0, i);
    const CSystem* system = firstMeasure ? firstMeasure->GetSystem() : nullptr;
    // The first staff's measure leads to the system shared by the column. Without it nothing is
    // written, and the methods called below rely on both being present.
    if (!system)
        return;
    // The first measure needs no separator of its own, as WritePart has just written one before
    // the part element.
    if (i != 0)
        xml.WriteSeparatorComment();
    const CBarlineChunk* leftBarline = system->GetLeftBarline();
    const CBarlineChunk* rightBarline = system->GetRightBarline();
    const int32_t firstNumber = leftBarline ? leftBarline->GetMeasureNumber() : system->GetMeasureNumber();
    // A column that stands for several bars of rest writes each of them as a whole-measure rest per staff.
    const bool restColumn = system->GetMultiRestCount() > 0;
    // An ordinary column makes one pass. A column of 4 bars of rest whose first number is 10 makes
    // four, numbered 10 to 13.
    const int n = std::max(1, int(system->GetMultiRestCount()));

    // The measure's duration in divisions; a beat type of 0 counts as the beats, and a time signature of 0
    // beats of type 0 gives a measure of no duration.
    int64_t measureDuration = m_divisions * 4;
    if (const CTimeSignatureChunk* time = system->GetTimeSignature()) {
        const int64_t beats = time->GetNumerator();
        const int64_t beatType = time->GetDenominator() != 0 ? time->GetDenominator() : beats;
        // With 40 divisions, 6/8 gives 160 * 6 / 8 = 120. Multiplying before dividing matters,
        // because 6 / 8 alone would be 0 in integers.
        measureDuration = beatType != 0 ? m_divisions * 4 * beats / beatType : 0;
    }
    const int staffCount = int(scorePart.staves.size());

    for (int k = 0; k < n; ++k) {
        // Kept for failure messages, so a problem met in the staves below names the right bar.
        m_measureNumber = firstNumber + k;
        xml.StartElement("measure", false, true);
        xml.WriteAttribute("number", int64_t(firstNumber) + k);
        // The laid-out width belongs to the whole column, so only its first bar carries it.
        if (k == 0)
            xml.WriteAttribute("width", int64_t(system->GetLaidOutWidth()) / kPageUnitsPerTenth);
        xml.CloseStartTag();
        if (k == 0) {
            WritePrint(xml, *system, scorePart);
            // The part's first system states its key and time in the initial attributes;
            // WriteAttributeChanges skips both for index 0, so they are not written twice.
            if (system->IsFirst())
                WriteInitialAttributes(xml, scorePart);
            WriteAttributeChanges(xml, scorePart, i);
            if (leftBarline)
                WriteBarline(xml, leftBarline, true);
        }

        int64_t cursor = 0;
        for (int j = 0; j < staffCount; ++j) {
            // All staves of a measure share one time line, so each staff first returns to the
            // bar's start. When the staff before ended at 160, this writes a backup of 160.
            WriteBackupForward(xml, -cursor);
            cursor = 0;
            // Times are counted from the bar's start and belong to one staff, so they begin at 0
            // again for each.
            std::array<int64_t, 4> voiceEnds{};
            const CMeasure* measure = MeasureOf(scorePart, size_t(j), i);
            if (!measure)
                continue;
            if (restColumn) {
                WriteMultiRestStaff(xml, *measure, j, i, staffCount, k == 0, k == n - 1, measureDuration,
                                    cursor);
                continue;
            }
            const int eventCount = measure->CountVerticals();
            tagXmlWalkPlace place;
            place.measure = measure;
            place.measureDuration = measureDuration;
            for (int c = 0; c < measure->GetChunkCount(); ++c) {
                const CMeasureChunk* chunk = measure->GetChunk(c);
                if (!chunk)
                    continue;
                if (chunk->GetTag() == kTagEvent) {
                    const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                    if (!event)
                        continue;
                    if (IsLoneWholeRest(*event, eventCount)) {
                        WriteMeasureRest(xml, *event, cursor, j, staffCount, measureDuration);
                        // The bar's rest fills the whole measure and so begins at 0, wherever its
                        // symbol stands.
                        place.previousStart = 0;
                    } else {
                        place.previousStart =
                            WriteVerticalEvent(xml, *event, cursor, voiceEnds, j, staffCount, scorePart);
                    }
                    place.hasPrevious = true;
                    place.previousPosition = event->GetPosition();
                } else {
                    // Refreshed for each chunk, because the position search for pedals starts from
                    // this index and measures against this cursor.
                    place.chunkIndex = c;
                    place.cursor = cursor;
                    DispatchChunk(xml, *chunk, j, i, staffCount, place);
                }
            }
        }
        // Only the last staff can still be off here. A cursor of 120 in a bar of 160 gets a
        // forward of 40; one past the end gets a backup, since the amount turns negative.
        if (cursor != measureDuration)
            WriteBackupForward(xml, measureDuration - cursor);
        WriteMeasureRepeatEnds(xml, scorePart, i);
        // A multi-bar rest has its right barline once, after its last bar, just as the left one
        // stands only in its first.
        if (k == n - 1 && rightBarline)
            WriteBarline(xml, rightBarline, false);
        xml.EndElement(); // measure
    }
}

void CMusicXmlWriter::WriteMultiRestStaff(CXmlTextWriter& xml, const CMeasure& measure, int staffIndex, int i,
                                          int staffCount, bool first, bool last, int64_t measureDuration,
                                          int64_t& cursor) {
    // The notes read inside a multi-measure rest are not the music: every bar of it rests. What else the
    // column holds (a clef change, a direction) is written once, in the first bar when it stands in the
    // column's first half and after the rest of the last bar otherwise.
    auto writeSide = [&](bool endSide) {
        tagXmlWalkPlace place;
        place.measure = &measure;
        place.measureDuration = measureDuration;
        for (int c = 0; c < measure.GetChunkCount(); ++c) {
            const CMeasureChunk* chunk = measure.GetChunk(c);
            // A chunk is written when its half of the column matches the requested side; one
            // exactly in the middle counts as the second half. Vertical events are passed over,
            // because the rest replaces them.
            if (!chunk || chunk->GetTag() == kTagEvent ||
                (chunk->GetPosition() >= CMeasureChunk::kPositionEnd / 2) != endSide)
                continue;
            place.chunkIndex = c;
            place.cursor = cursor;
            DispatchChunk(xml, *chunk, staffIndex, i, staffCount, place);
        }
    };
    // For a column of a single bar both flags are true, and the two halves are written around the
    // same rest.
    if (first)
        writeSide(false);
    const int staffNumber = staffIndex + 1;
    // Each staff has a block of four voice numbers: staff 1 starts at 1, staff 2 at 5. The call
    // leaves the note open, so it is ended right after.
    StartWholeMeasureRest(xml, int64_t(4 * staffNumber - 3), staffNumber, staffCount, measureDuration);
    xml.EndElement();
    // The rest has moved the file to the bar's end. The directions that follow and the caller's
    // next backup both count from here.
    cursor = measureDuration;
    if (last)
        writeSide(true);
}

void CMusicXmlWriter::WritePrint(CXmlTextWriter& xml, const CSystem& system,
                                 const tagXmlScorePart& scorePart) {
    // A measure that starts no printed system line only says so.
    const CBarlineChunk* leftBarline = system.GetLeftBarline();
    CSystemLine* line = nullptr;
    if (!leftBarline || !leftBarline->GetLineStart(line) || !line) {
        xml.StartElement("print", false, true);
        xml.WriteAttribute("new-system", std::string_view("no"));
        xml.CloseStartTag();
        xml.EndElement();
        return;
    }

    // The line starts a new system (and, first on its page, a new page) unless it opens the part.
    const CScorePage* page = line->GetPage();
    const bool firstOnPage = page && page->IsFirstLine(line);
    xml.StartElement("print", false, true);
    // The part's opening line gets neither attribute, since nothing comes before it to break from.
    if (!line->IsFirstOfPart()) {
        xml.WriteAttribute("new-system", std::string_view("yes"));
        if (firstOnPage)
            xml.WriteAttribute("new-page", std::string_view("yes"));
    }
    xml.CloseStartTag();

    if (firstOnPage) {
        const CPageTemplate& sheet = page->GetTemplate();
        xml.StartElement("page-layout");
        xml.WriteElement("page-height", page->GetHeight() / kPageUnitsPerTenthReal);
        xml.WriteElement("page-width", page->GetWidth() / kPageUnitsPerTenthReal);
        xml.StartElement("page-margins");
        xml.WriteElement("left-margin", sheet.leftMargin / kPageUnitsPerTenthReal);
        xml.WriteElement("right-margin", sheet.rightMargin / kPageUnitsPerTenthReal);
        xml.WriteElement("top-margin", sheet.topMargin / kPageUnitsPerTenthReal);
        // Half the bottom margin, as the printed pages have always been described to other programs.
        xml.WriteElement("bottom-margin", sheet.bottomMargin * 0.5 / kPageUnitsPerTenthReal);
        xml.EndElement(); // page-margins
        xml.EndElement(); // page-layout
    }

    // The line keeps its margin above and below its staff stack, and its top offset above that: the distance
    // to the previous line's bottom staff line (or, first on a page, to the top margin) adds those of both
    // lines to the outer staves' spaces.
    const CStaffLine* firstStaffLine = line->GetFirstNonOssiaStaffLine();
    const int64_t firstSpaceAbove = firstStaffLine ? firstStaffLine->GetSpaceAbove() : 0;
    xml.StartElement("system-layout");
    xml.StartElement("system-margins");
    xml.WriteElement("left-margin", int64_t(line->GetLeftIndent()) / kPageUnitsPerTenth);
    xml.WriteElement("right-margin", int64_t(line->GetRightIndent()) / kPageUnitsPerTenth);
    xml.EndElement(); // system-margins
    // The first line of a page is measured from the top margin, so the line before it, on another
    // page, does not matter.
    const CSystemLine* previous = firstOnPage ? nullptr : line->GetPrevLine();
    if (firstOnPage || !previous) {
        // The title and composer heights of the page push its first line down, so they are part of
        // this distance. A sum of 5400 page units is written as 100.
        const int64_t distance = firstSpaceAbove + line->GetMargin() + (page ? page->GetTitleHeight() : 0) +
                                 (page ? page->GetComposerHeight() : 0) + line->GetTopOffset();
        xml.WriteElement("top-system-distance", distance / kPageUnitsPerTenth);
    } else {
        const CStaffLine* previousLast = previous->GetLastStaffLine();
        // The first term is widened so that the whole sum is computed in 64 bits. A previous line
        // without a last staff line simply adds no space below.
        const int64_t distance = int64_t(line->GetMargin()) + line->GetTopOffset() + previous->GetMargin() +
                                 firstSpaceAbove + (previousLast ? previousLast->GetSpaceBelow() : 0);
        xml.WriteElement("system-distance", distance / kPageUnitsPerTenth);
    }
    xml.EndElement(); // system-layout

    // Each staff below another on this line: the distance between the two staves.
    const int lineCount = line->CountNonOssiaStaves();
    for (size_t k = 0; k < scorePart.staves.size(); ++k) {
        // Starts at 1 because the top staff of the line has no staff above it to be measured from.
        for (int n = 1; n < lineCount; ++n) {
            const CStaffLine* staffLine = line->GetNonOssiaStaffLine(n);
            if (staffLine->GetStaff() != scorePart.staves[k])
                continue;
            // The neighbour is the one on the printed line and may belong to another score part,
            // so the first staff of a lower instrument gets a distance too. Spaces of 300 and 240
            // give 540 / 54 = 10.
            const CStaffLine* above = line->GetNonOssiaStaffLine(n - 1);
            xml.StartElement("staff-layout", false, true);
            xml.WriteAttribute("number", int64_t(k) + 1);
            xml.CloseStartTag();
            xml.WriteElement("staff-distance",
                             (int64_t(above->GetSpaceBelow()) + staffLine->GetSpaceAbove()) /
                                 kPageUnitsPerTenth);
            xml.EndElement();
            // One distance for each staff is enough, so the search ends at its first match on the
            // line.
            break;
        }
    }
    xml.EndElement(); // print
}

// The format fixes the order of the children: divisions, keys, time, staves, clefs, staff details,
// transposition, measure styles. That is why the staves are walked in several loops; one loop
// writing everything for a staff would mix the kinds.
void CMusicXmlWriter::WriteInitialAttributes(CXmlTextWriter& xml, tagXmlScorePart& scorePart) {
    const int staffCount = int(scorePart.staves.size());
    xml.StartElement("attributes");
    xml.WriteElement("divisions", m_divisions);
    WriteKeys(xml, scorePart, 0);
    const CMeasure* first = MeasureOf(scorePart, 0, 0);
    if (first && first->GetSystem())
        WriteTime(xml, *first->GetSystem());
    if (staffCount >= 2)
        xml.WriteElement("staves", int64_t(staffCount));
    for (int j = 0; j < staffCount; ++j) {
        const CMeasure* measure = MeasureOf(scorePart, size_t(j), 0);
        const CClefChunk* clef = measure ? measure->GetStartClef() : nullptr;
        // A lone staff passes 0, which leaves the number attribute out. A staff without a measure
        // or a start clef gets the sign "none".
        WriteClef(xml, clef ? clef->GetKind() : 0, clef != nullptr, staffCount >= 2 ? j + 1 : 0);
    }
    for (int j = 0; j < staffCount; ++j) {
        if (const CMeasure* measure = MeasureOf(scorePart, size_t(j), 0))
            WriteStaffDetails(xml, *measure, j + 1);
    }
    WriteTranspose(xml, scorePart);
    for (int j = 0; j < staffCount; ++j) {
        if (const CMeasure* measure = MeasureOf(scorePart, size_t(j), 0))
            WriteMeasureStyleStart(xml, *measure, j + 1);
    }
    xml.EndElement();
}

void CMusicXmlWriter::WriteAttributeChanges(CXmlTextWriter& xml, tagXmlScorePart& scorePart, int i) {
    const int staffCount = int(scorePart.staves.size());
    const CMeasure* first = MeasureOf(scorePart, 0, i);
    // Dereferenced without a test: WriteMeasure returns early when the first staff has no measure
    // or the measure no system.
    const CSystem* system = first->GetSystem();
    // Opened before it is known whether anything changed, so a bar without changes holds an empty
    // attributes element. The format allows that, because all its children are optional.
    xml.StartElement("attributes");
    if (i != 0) {
        const CKeySignatureChunk* key = first->GetKeySignature();
        // A key chunk can cover many measures and is written only where it begins. The first
        // staff's key decides when; WriteKeys then compares all the staves.
        if (key && key->IsFirstMeasure(first))
            WriteKeys(xml, scorePart, i);
        const CTimeSignatureChunk* time = system->GetTimeSignature();
        if (time && time->IsFirstMeasure(system))
            WriteTime(xml, *system);
    }
    // Staff details again where a staff's line spacing changes; a change of visibility alone is reason
    // enough to look, but only a spacing change writes its staff.
    if (i > 0) {
        bool changed = false;
        for (int j = 0; j < staffCount; ++j) {
            const CMeasure* previous = MeasureOf(scorePart, size_t(j), i - 1);
            const CMeasure* measure = MeasureOf(scorePart, size_t(j), i);
            // The measure before is compared with this one on the same staff; a staff that lacks
            // either is passed over.
            if (previous && measure &&
                (previous->GetParam(CMeasure::ParamLineSpacing) !=
                     measure->GetParam(CMeasure::ParamLineSpacing) ||
                 previous->IsVisible() != measure->IsVisible()))
                changed = true;
        }
        if (changed) {
            for (int j = 0; j < staffCount; ++j) {
                const CMeasure* previous = MeasureOf(scorePart, size_t(j), i - 1);
                const CMeasure* measure = MeasureOf(scorePart, size_t(j), i);
                if (previous && measure &&
                    previous->GetParam(CMeasure::ParamLineSpacing) !=
                        measure->GetParam(CMeasure::ParamLineSpacing))
                    WriteStaffDetails(xml, *measure, j + 1);
            }
        }
    }
    for (int j = 0; j < staffCount; ++j) {
        if (const CMeasure* measure = MeasureOf(scorePart, size_t(j), i))
            WriteMeasureStyleStart(xml, *measure, j + 1);
    }
    xml.EndElement();
}

void CMusicXmlWriter::WriteKeys(CXmlTextWriter& xml, tagXmlScorePart& scorePart, int i) {
    const CMeasure* first = MeasureOf(scorePart, 0, i);
    const CKeySignatureChunk* k0 = first ? first->GetKeySignature() : nullptr;
    // Number 0 writes one key for all staves; a positive number makes it the key of that staff.
    // Only the numbered form has an attribute, and so only it has a start tag to close by hand.
    auto writeKey = [&](const CKeySignatureChunk* key, int number) {
        const CKeySignatureChunk* previous = key ? key->GetPrevious() : nullptr;
        // A key equal to the one before it adds nothing to the file.
        if (previous && SameKey(previous, key))
            return;
        xml.StartElement("key", false, number > 0);
        if (number > 0) {
            xml.WriteAttribute("number", int64_t(number));
            xml.CloseStartTag();
        }
        if (previous && key) {
            // Accidentals of the same kind that stay are not cancelled: three flats to one flat
            // cancels 2, written as -2. When the kind changes all go, so three sharps to two flats
            // cancels 3. Growing from one sharp to three gives -2 here and writes no cancel.
            const int32_t count = previous->GetKind() == key->GetKind() ? key->GetEffectiveCount() : 0;
            const int32_t cancelled = previous->GetEffectiveCount() - count;
            if (cancelled > 0)
                xml.WriteElement("cancel", int64_t(previous->IsFlats() ? -cancelled : cancelled));
        }
        xml.WriteElement("fifths", int64_t(Fifths(key)));
        xml.EndElement();
    };
    // When the first staff has no key and no other staff has a sounding one either, a single key
    // of fifths 0 serves them all. Otherwise the comparison below finds the difference and numbers
    // the keys.
    if (!k0) {
        bool differs = false;
        for (size_t j = 1; j < scorePart.staves.size(); ++j) {
            const CMeasure* measure = MeasureOf(scorePart, j, i);
            if (measure && !SameKey(measure->GetKeySignature(), nullptr))
                differs = true;
        }
        if (!differs) {
            writeKey(nullptr, 0);
            return;
        }
    }
    bool differs = false;
    // Starts at the second staff, as the first is the one compared with. A staff without a measure
    // here does not count as different.
    for (size_t j = 1; j < scorePart.staves.size(); ++j) {
        const CMeasure* measure = MeasureOf(scorePart, j, i);
        if (measure && !SameKey(measure->GetKeySignature(), k0))
            differs = true;
    }
    if (!differs) {
        writeKey(k0, 0);
        return;
    }
    // One key per staff, numbered within the score part; a staff without a key writes fifths 0.
    for (size_t j = 0; j < scorePart.staves.size(); ++j) {
        const CMeasure* measure = MeasureOf(scorePart, j, i);
        writeKey(measure ? measure->GetKeySignature() : nullptr, int(j) + 1);
    }
}

void CMusicXmlWriter::WriteTime(CXmlTextWriter& xml, const CSystem& system) {
    const CTimeSignatureChunk* time = system.GetTimeSignature();
    // Without a time signature the measure is 4/4, which matches the four quarters WriteMeasure
    // assumes in that case.
    int64_t beats = 4;
    int64_t beatType = 4;
    if (time) {
        beats = time->GetNumerator();
        beatType = time->GetDenominator();
    }
    xml.StartElement("time", false, true);
    // Beat type 0 marks a time signature shown as a symbol: 2 beats give "cut", other counts
    // "common". Attributes must be written before the start tag is closed.
    if (time && beatType == 0)
        xml.WriteAttribute("symbol", std::string_view(beats == 2 ? "cut" : "common"));
    // A hidden time signature still sets the meter; readers are told not to print it.
    if (time && time->IsHidden())
        xml.WriteAttribute("print-object", std::string_view("no"));
    xml.CloseStartTag();
    xml.WriteElement("beats", beats);
    // The beats stand in for a beat type of 0, so cut time is written 2/2 and common time 4/4.
    // WriteMeasure applies the same rule to the duration, and the two have to stay in step.
    xml.WriteElement("beat-type", beatType != 0 ? beatType : beats);
    xml.EndElement();
}

void CMusicXmlWriter::WriteClef(CXmlTextWriter& xml, int32_t kind, bool hasClef, int number) {
    xml.StartElement("clef", false, number > 0);
    if (number > 0) {
        xml.WriteAttribute("number", int64_t(number));
        xml.CloseStartTag();
    }
    // The kind is not looked at when there is no clef; the caller passes 0 for it.
    if (!hasClef) {
        xml.WriteElement("sign", std::string_view("none"));
        xml.EndElement();
        return;
    }
    // The defaults describe a treble clef. The two treble octave kinds change only the octave, and
    // a kind not listed below is written as a plain treble clef.
    const char* sign = "G";
    int line = 2;
    int octave = 0;
    switch (kind) {
    case CClefChunk::KindBass:
        sign = "F", line = 4;
        break;
    case CClefChunk::KindMezzoSoprano:
        sign = "C", line = 2;
        break;
    case CClefChunk::KindAlto:
        sign = "C", line = 3;
        break;
    case CClefChunk::KindTenor:
        sign = "C", line = 4;
        break;
    case CClefChunk::KindTrebleOctaveUp:
        octave = 1;
        break;
    case CClefChunk::KindTrebleOctaveDown:
        octave = -1;
        break;
    case CClefChunk::KindBassOctaveUp:
        sign = "F", line = 4, octave = 1;
        break;
    case CClefChunk::KindBassOctaveDown:
        sign = "F", line = 4, octave = -1;
        break;
    case CClefChunk::KindPercussion:
        sign = "percussion", line = 0;
        break;
    case CClefChunk::KindTablature:
        sign = "TAB", line = 5;
        break;
    default:
        break;
    }
    xml.WriteElement("sign", std::string_view(sign));
    if (line != 0)
        xml.WriteElement("line", int64_t(line));
    if (octave != 0)
        xml.WriteElement("clef-octave-change", int64_t(octave));
    xml.EndElement();
}

void CMusicXmlWriter::WriteStaffDetails(CXmlTextWriter& xml, const CMeasure& measure, int number) {
    xml.StartElement("staff-details", false, true);
    if (number > 0)
        xml.WriteAttribute("number", int64_t(number));
    xml.WriteAttribute("print-object", std::string_view(measure.IsVisible() ? "yes" : "no"));
    xml.CloseStartTag();
    const bool tablature = measure.IsTablature();
    // Other staves omit the count, which readers take as the usual five lines.
    if (tablature || measure.IsPercussion())
        xml.WriteElement("staff-lines", int64_t(measure.GetVisibleLineCount()));
    if (tablature) {
        // Standard guitar tuning from the bottom line; a staff of other than six lines sits an octave lower.
        static constexpr const char* kSteps[6] = {"E", "A", "D", "G", "B", "E"};
        static constexpr int kOctaves[6] = {3, 3, 4, 4, 4, 5};
        const int32_t lines = measure.GetParam(CMeasure::ParamLineCount);
        // The tables hold six strings, so further lines of a larger tablature staff get no tuning.
        for (int line = 0; line < std::min(6, int(lines)); ++line) {
            xml.StartElement("staff-tuning", false, true);
            xml.WriteAttribute("line", int64_t(line + 1));
            xml.CloseStartTag();
            xml.WriteElement("tuning-step", std::string_view(kSteps[line]));
            // Six lines run from E3 to E5; a four-line staff gets E2, A2, D3 and G3.
            xml.WriteElement("tuning-octave", int64_t(kOctaves[line] - (lines == 6 ? 0 : 1)));
            xml.EndElement();
        }
    }
    // Multiplied by 10 before dividing to lose less in the integer division: 100 * 10 / 54 gives
    // 18, whereas 100 / 54 * 10 would give 10. A hidden staff has no size.
    if (measure.IsVisible())
        xml.WriteElement("staff-size",
                         int64_t(measure.GetParam(CMeasure::ParamLineSpacing)) * 10 / kPageUnitsPerTenth);
    xml.EndElement();
}

void CMusicXmlWriter::WriteTranspose(CXmlTextWriter& xml, tagXmlScorePart& scorePart) {
    // MusicXML 2.0 allows one transposition per attributes element: the first staff that transposes gives it.
    for (const CStaff* staff : scorePart.staves) {
        // The first voice slot speaks for its staff. A staff without an instrument there counts as
        // not transposing, and the search goes on.
        const CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(0);
        const int32_t t = instrument ? instrument->GetTransposition() : 0;
        if (t == 0)
            continue;
        // The remainder keeps the sign of the transposition, so it lies in -11..11 and adding 11
        // gives a valid table index.
        const int32_t chromatic = t % 12;
        xml.StartElement("transpose");
        // A transposition of 14 gives 2 chromatic, index 13 and so 1 diatonic step, plus 1 octave.
        // For -14 the three are -2, -1 and -1.
        xml.WriteElement("diatonic", int64_t(kDiatonicOfChromatic[chromatic + 11]));
        xml.WriteElement("chromatic", int64_t(chromatic));
        xml.WriteElement("octave-change", int64_t(t / 12));
        xml.EndElement();
        return;
    }
}

void CMusicXmlWriter::WriteMeasureStyleStart(CXmlTextWriter& xml, const CMeasure& measure, int number) {
    const CSystem* system = measure.GetSystem();
    const int32_t rests = system ? system->GetMultiRestCount() : 0;
    if (rests <= 0 && !measure.IsRepeatLast())
        return;
    xml.StartElement("measure-style", false, true);
    xml.WriteAttribute("number", int64_t(number));
    xml.CloseStartTag();
    // Bars of rest win over a measure repeat when a measure has both, as only one of the two
    // styles is written.
    if (rests > 0) {
        xml.WriteElement("multiple-rest", int64_t(rests));
    } else {
        xml.StartElement("measure-repeat", false, true);
        xml.WriteAttribute("type", std::string_view("start"));
        xml.CloseStartTag();
        xml.EndElement();
    }
    xml.EndElement();
}

void CMusicXmlWriter::WriteMeasureRepeatEnds(CXmlTextWriter& xml, tagXmlScorePart& scorePart, int i) {
    // Looks through the staves first, so that no empty attributes element is written when none
    // ends a repeat.
    bool any = false;
    for (size_t j = 0; j < scorePart.staves.size(); ++j) {
        const CMeasure* measure = MeasureOf(scorePart, j, i);
        any = any || (measure && measure->IsRepeatLast());
    }
    if (!any)
        return;
    xml.StartElement("attributes");
    for (size_t j = 0; j < scorePart.staves.size(); ++j) {
        const CMeasure* measure = MeasureOf(scorePart, j, i);
        if (!measure || !measure->IsRepeatLast())
            continue;
        xml.StartElement("measure-style", false, true);
        xml.WriteAttribute("number", int64_t(j) + 1);
        xml.CloseStartTag();
        xml.StartElement("measure-repeat", false, true);
        xml.WriteAttribute("type", std::string_view("stop"));
        xml.CloseStartTag();
        xml.EndElement();
        xml.EndElement();
    }
    xml.EndElement();
}

// Writes one side of a barline. Types 6, 7 and 8 have something to say on both: 6 gives a forward
// repeat as a left barline and a backward repeat as a right one. The element's children keep the
// format's order: style, ending, repeat.
void CMusicXmlWriter::WriteBarline(CXmlTextWriter& xml, const CBarlineChunk* barline, bool left) {
    const int32_t type = barline->GetType();
    const char* style = nullptr;
    bool repeat = false;
    if (left) {
        if (type == 4 || type == 6 || type == 7 || type == 8)
            style = "heavy-light", repeat = true;
        const uint32_t mask = uint32_t(barline->GetEndingMask());
        // A left barline without repeat or ending writes no element, yet its jumps are still
        // written below.
        if (style || mask != 0) {
            xml.StartElement("barline", false, true);
            xml.WriteAttribute("location", std::string_view("left"));
            xml.CloseStartTag();
            if (style)
                xml.WriteElement("bar-style", std::string_view(style));
            if (mask != 0) {
                xml.StartElement("ending", false, true);
                xml.WriteAttribute("number", std::string_view(EndingNumbers(mask)));
                xml.WriteAttribute("type", std::string_view("start"));
                xml.CloseStartTag();
                xml.EndElement();
            }
            if (repeat) {
                xml.StartElement("repeat", true, true);
                xml.WriteAttribute("direction", std::string_view("forward"));
                xml.CloseStartTag();
            }
            xml.EndElement();
        }
        WriteLeftJumps(xml, *barline);
        return;
    }

    // Jumps go outside the barline element: before it on the right, where the barline closes the
    // measure, and after it on the left, where it opens the measure.
    WriteRightJumps(xml, *barline);
    switch (type) {
    case 2:
    case 7:
        style = "light-light";
        break;
    case 3:
    case 8:
        style = "light-heavy";
        break;
    case 5:
    case 6:
        style = "light-heavy", repeat = true;
        break;
    default:
        break;
    }
    // A right barline of a type not listed above that ends no ending needs no element.
    if (!style && !barline->GetEndingEnd())
        return;
    xml.StartElement("barline", false, true);
    xml.WriteAttribute("location", std::string_view("right"));
    xml.CloseStartTag();
    if (style)
        xml.WriteElement("bar-style", std::string_view(style));
    if (barline->GetEndingEnd()) {
        CBarlineChunk* start = nullptr;
        // The numbers come from the barline that opened the ending, so the stop carries the same
        // ones as its start.
        const uint32_t mask = uint32_t(barline->FindEndingStart(start));
        if (mask != 0) {
            xml.StartElement("ending", false, true);
            xml.WriteAttribute("number", std::string_view(EndingNumbers(mask)));
            xml.WriteAttribute("type", std::string_view("stop"));
            xml.CloseStartTag();
            xml.EndElement();
        }
    }
    if (repeat) {
        xml.StartElement("repeat", true, true);
        xml.WriteAttribute("direction", std::string_view("backward"));
        xml.CloseStartTag();
    }
    xml.EndElement();
}

// WriteVerticalEvent acts on the result: 0 makes it move the file on by the chunk's duration
// itself, and -1 makes it pass over the slot.
int32_t CMusicXmlWriter::WriteVoiceChunk(CXmlTextWriter& xml, const CDurationChunk& chunk, int staffIndex,
                                         int staffCount, bool firstChunk, tagXmlScorePart& scorePart) {
    if (const auto* chord = dynamic_cast<const CStemChunk*>(&chunk)) {
        WriteChord(xml, *chord, staffIndex, staffCount, firstChunk, scorePart);
        return chord->GetNoteCount();
    }
    if (const auto* tabChord = dynamic_cast<const CTabulatureStemChunk*>(&chunk)) {
        WriteTabChord(xml, *tabChord, staffIndex, firstChunk);
        return tabChord->GetNoteCount();
    }
    if (const auto* rest = dynamic_cast<const CRestChunk*>(&chunk)) {
        WriteRest(xml, *rest, staffIndex, firstChunk);
        return 1;
    }
    return -1;
}

// Writes the voices one after another from a common start, backing up between them. With quarters
// of 40, a half note in slot 0 and a quarter in slot 1 write the half, a backup of 80, then the
// quarter. The cursor ends at 40, where slot 1 can go on, while voiceEnds remembers 80 for slot 0.
int64_t CMusicXmlWriter::WriteVerticalEvent(CXmlTextWriter& xml, const CVerticalEventChunk& event,
                                            int64_t& cursor, std::array<int64_t, 4>& voiceEnds,
                                            int staffIndex, int staffCount, tagXmlScorePart& scorePart) {
    const bool grace = event.IsGrace();
    int64_t start = 0;
    int occupied = 0;
    for (int v = 0; v < 4; ++v) {
        if (event.GetVoiceChunk(v)) {
            // The event cannot start before all of its voices are free, so the latest end among
            // them counts.
            start = std::max(start, voiceEnds[size_t(v)]);
            ++occupied;
        }
    }
    // A grace event takes no time and is written where the file stands; so is the start reported
    // for an event without chunks.
    if (occupied == 0 || grace)
        start = cursor;
    if (occupied == 0)
        return start;
    if (!grace) {
        WriteBackupForward(xml, start - cursor);
        cursor = start;
    }
    // A score part of one staff passes -1 as the staff index to the note methods.
    const int noteStaff = staffCount < 2 ? -1 : staffIndex;
    int written = 0;
    for (int v = 0; v < 4; ++v) {
        const CDurationChunk* chunk = event.GetVoiceChunk(v);
        if (!chunk)
            continue;
        // In a grace event each chunk counts as a first one; otherwise only the first chunk
        // written does.
        const bool firstChunk = grace || written == 0;
        const int32_t noteCount = WriteVoiceChunk(xml, *chunk, noteStaff, staffCount, firstChunk, scorePart);
        if (noteCount < 0)
            continue;
        // Grace chunks leave the cursor and the voice ends alone, so the main note after them
        // starts where they stand.
        if (grace)
            continue;
        ++written;
        const int64_t duration = GetDurationInDivisions(*chunk);
        // A chord without notes still takes its time: the file moves on by it as well.
        if (noteCount == 0)
            WriteBackupForward(xml, duration);
        voiceEnds[size_t(v)] = start + duration;
        // After the last voice the file stays at that voice's end. After the others it returns to
        // the common start, and the cursor, still at that start, needs no change.
        if (written == occupied)
            cursor += duration;
        else
            WriteBackupForward(xml, -duration);
    }
    if (grace)
        return start;
    for (int v = 0; v < 4; ++v) {
        // A voice that is silent here cannot later start before this event, so its end is raised
        // to the start. A longer note still sounding keeps its later end.
        if (!event.GetVoiceChunk(v))
            voiceEnds[size_t(v)] = std::max(start, voiceEnds[size_t(v)]);
    }
    // The next event may begin when the shortest voice ends. If slot 0 ends at 40 and slot 1,
    // written last, at 80, the file backs up 40 and the cursor becomes 40.
    int64_t earliest = cursor;
    for (int v = 0; v < 4; ++v) {
        if (event.GetVoiceChunk(v))
            earliest = std::min(earliest, voiceEnds[size_t(v)]);
    }
    if (earliest < cursor) {
        WriteBackupForward(xml, earliest - cursor);
        cursor = earliest;
    }
    return start;
}

int64_t CMusicXmlWriter::GetPedalTime(const tagXmlWalkPlace& place, int32_t position) {
    // The next vertical event is written where the cursor stands; without one the measure's end follows.
    bool hasNext = false;
    int32_t nextPosition = CMeasureChunk::kPositionEnd;
    if (place.measure) {
        // Looks only at chunks after the current one and stops at the first vertical event.
        for (int c = place.chunkIndex + 1; c < place.measure->GetChunkCount() && !hasNext; ++c) {
            const CMeasureChunk* chunk = place.measure->GetChunk(c);
            if (chunk && chunk->GetTag() == kTagEvent) {
                hasNext = true;
                nextPosition = chunk->GetPosition();
            }
        }
    }
    const int64_t nextTime = hasNext ? place.cursor : place.measureDuration;
    if (!place.hasPrevious) {
        // Before the measure's first event: where that event is written. In a measure without events: its
        // start or its end, whichever is nearer.
        if (hasNext)
            return place.cursor;
        // Doubling in 64 bits compares the position with the middle without overflow; exactly in
        // the middle the end is taken.
        return int64_t(position) * 2 < CMeasureChunk::kPositionEnd ? place.cursor : place.measureDuration;
    }
    // Halfway between two places the later one wins, as the cursor already stands there.
    const int64_t toPrevious = int64_t(position) - place.previousPosition;
    const int64_t toNext = int64_t(nextPosition) - position;
    // With the previous event at position 1000 and time 0, and the next at 3000 and time 40,
    // position 1500 gives 0. Position 2000 is a tie and gives 40.
    return toPrevious < toNext ? place.previousStart : nextTime;
}
