/*
 * Computes the percussion grid's geometry and applies the rules that link drum notes to staff
 * positions. Init stores the table and kit, then BuildFields lays out the note and position fields
 * and LoadKit fills the positions with the kit's notes; hit tests, links and painting all read
 * those fields. The mouse methods share one drag state, a source and a target field, and return
 * what the widget must do. Edits go to the current kit and the position fields together, never to
 * the stored table, so GetCurrentKit() must be read before a rebuild or LoadKit replaces them.
 */
#include "ui/instruments/drums/DrumStaticModel.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "midi/model/MidiInstrument.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/NotePreview.h"

namespace {

// Note fields: notes 35 to 59 on the right, 60 to 81 on the left, 13 pixels high, 15 apart.
constexpr int32_t kRightNotesLeft = 358, kRightNotesRight = 458, kRightNotesFirstTop = 373;
constexpr int32_t kLeftNotesLeft = 2, kLeftNotesRight = 102, kLeftNotesFirstTop = 351;
constexpr int32_t kNoteHeight = 13, kRowStep = 15;
// Splits the notes between the two columns: 25 notes on the right, 22 on the left.
constexpr int32_t kFirstLeftNote = 60;
// Position fields: 14 pixels high, 15 apart, position 0 from y 373; those on the staff reach further left.
constexpr int32_t kPositionHeight = 14, kPositionFirstTop = 373;
constexpr int32_t kOffStaffLeft = 208, kOnStaffLeft = 168, kPositionRight = 291;
// The staff picture: centred on y 200, lines 6 pixels thick and 30 apart.
constexpr int32_t kCentreY = (CDrumStaticModel::kTop + CDrumStaticModel::kBottom) / 2;
constexpr int32_t kLineSpacing = 30, kLineThickness = 6;
constexpr int32_t kStaffLineLeft = 168, kLedgerLeft = 208, kLineRight = 292;
constexpr int32_t kTopGuide = 20, kBottomGuide = 380;

// The preview instrument all grids share.
int g_gridCount = 0;
// Lives as long as at least one grid does, by the count above.
std::unique_ptr<CMidiInstrument> g_previewInstrument;

} // namespace

CDrumStaticModel::CDrumStaticModel() {
    // Only the first grid creates the instrument; later ones find the count above zero. Copying is
    // deleted in the class, so constructions and destructions stay paired.
    if (g_gridCount++ == 0) {
        g_previewInstrument = std::make_unique<CMidiInstrument>();
        g_previewInstrument->SetPercussion(true);
        g_previewInstrument->SetProgram(0);
        g_previewInstrument->SetTransposition(0);
    }
}

CDrumStaticModel::~CDrumStaticModel() {
    // The preview was given a raw pointer to the shared instrument, so it has to end before the
    // last grid deletes that.
    StopSounding();
    if (--g_gridCount == 0)
        g_previewInstrument.reset();
}

// Always returns true. The table and kit are stored first because BuildFields reads both.
bool CDrumStaticModel::Init(const CDrumKitTable& table, int kit) {
    m_table = table;
    // A kit outside the range is pulled to the nearest valid one, so 0 becomes 1. The drawn line
    // count is therefore at least 1, which the callers of LineCentres need for front() and back().
    m_kit = std::clamp(kit, 1, CDrumKitTable::kKitCount);
    for (int i = 0; i < kNoteCount; ++i)
        m_noteNames[size_t(i)] = GetDrumName(kFirstNote + i, kDrumNameSet);
    m_dragSource.reset();
    m_dropTarget.reset();
    m_dragging = false;
    BuildFields();
    return true;
}

// Starts from empty lists, so it may be called again, but pointers from earlier FindNoteField,
// FindPositionField or HitTest calls are then invalid. Notes must be appended in the order 35 to
// 81, since FindNoteField uses note - 35 as the index.
void CDrumStaticModel::BuildFields() {
    const int drawn = DrawnLineCount();
    m_noteFields.clear();
    m_positionFields.clear();
    // One column of note fields from the bottom up, linked at the edge that faces the staff.
    auto addNotes = [this](int first, int last, int firstTop, int left, int right, bool linkAtLeft) {
        for (int note = first; note <= last; ++note) {
            CDrumField field;
            // Rows climb as notes rise: note 59 is 24 steps above note 35, so its top is 373 - 360
            // = 13.
            field.top = firstTop - kRowStep * (note - first);
            field.bottom = field.top + kNoteHeight;
            field.left = left;
            field.right = right;
            field.value = note;
            field.index = int32_t(m_noteFields.size());
            field.kind = CDrumField::Note;
            field.x1 = linkAtLeft ? field.left : field.right;
            field.y1 = (field.top + field.bottom) / 2;
            m_noteFields.push_back(field);
        }
    };
    // Notes 35 to 59 on the right, linked at their left edge.
    addNotes(kFirstNote, kFirstLeftNote - 1, kRightNotesFirstTop, kRightNotesLeft, kRightNotesRight, true);
    // The positions from the bottom: those off the staff are shorter than the staff's lines and spaces.
    const int below = 13 - drawn;
    // The staff covers its lines and the spaces between them. Five lines give below = 8 and
    // onStaff = 9, so positions 8 to 16; one line gives position 12 alone. Position 12 is centred
    // on y 200, the middle of the staff.
    const int onStaff = 2 * drawn - 1;
    for (int position = 0; position < kPositionCount; ++position) {
        CDrumField field;
        field.top = kPositionFirstTop - kRowStep * position;
        field.bottom = field.top + kPositionHeight;
        const bool staff = position >= below && position < below + onStaff;
        field.left = staff ? kOnStaffLeft : kOffStaffLeft;
        field.right = kPositionRight;
        field.index = position;
        field.kind = CDrumField::Position;
        field.x1 = field.left;
        field.x2 = field.right;
        field.y1 = field.y2 = (field.top + field.bottom) / 2;
        m_positionFields.push_back(field);
    }
    // Notes 60 to 81 on the left, linked at their right edge.
    addNotes(kFirstLeftNote, kLastNote, kLeftNotesFirstTop, kLeftNotesLeft, kLeftNotesRight, false);
    // Kits count from 1, table indexes from 0. This comes last because it fills the position
    // fields just built.
    LoadKit(m_table, m_kit - 1);
}

// Replaces the current kit, dropping any edits made by mouse. An index out of range changes
// nothing, and the shown kit number and the staff lines stay as they are either way.
void CDrumStaticModel::LoadKit(const CDrumKitTable& table, int kitIndex) {
    if (kitIndex < 0 || kitIndex >= CDrumKitTable::kKitCount)
        return;
    m_currentKit = table.GetKits()[size_t(kitIndex)];
    for (CDrumField& field : m_positionFields)
        field.value = m_currentKit[size_t(field.index)];
}

// The returned reference stays usable for a note outside the range too, because the empty string
// is static. Names are also empty until Init has run.
const std::string& CDrumStaticModel::GetNoteName(int note) const {
    static const std::string kNone;
    if (note < kFirstNote || note > kLastNote)
        return kNone;
    return m_noteNames[size_t(note - kFirstNote)];
}

const CDrumField* CDrumStaticModel::FindNoteField(int note) const {
    // The size test makes the lookup return null before BuildFields has filled the list. A
    // position's value of 0, meaning no note, also ends up here as null.
    if (note < kFirstNote || note > kLastNote || m_noteFields.size() != size_t(kNoteCount))
        return nullptr;
    return &m_noteFields[size_t(note - kFirstNote)];
}

const CDrumField* CDrumStaticModel::FindPositionField(int position) const {
    if (position < 0 || size_t(position) >= m_positionFields.size())
        return nullptr;
    return &m_positionFields[size_t(position)];
}

// Rows are 15 pixels apart but fields only 13 or 14 high, so a point can fall in a gap and hit
// nothing. Positions and notes lie in separate columns, so the search order does not affect the
// result. The pointer refers into the field lists.
const CDrumField* CDrumStaticModel::HitTest(int32_t x, int32_t y) const {
    for (const CDrumField& field : m_positionFields)
        if (field.Contains(x, y))
            return &field;
    for (const CDrumField& field : m_noteFields)
        if (field.Contains(x, y))
            return &field;
    return nullptr;
}

// ---- Staff picture

CDrumStaticModel::SRect CDrumStaticModel::ClefBox() const {
    return {193, 153, 206, 248};
}

namespace {

// The centre heights of the drawn staff lines, top first.
std::vector<int32_t> LineCentres(int drawn) {
    std::vector<int32_t> centres;
    // Centres the lines on y 200: five start at 140 and end at 260, four start at 155 and end at
    // 245.
    const int32_t top = kCentreY - (drawn - 1) * kLineSpacing / 2;
    for (int i = 0; i < drawn; ++i)
        centres.push_back(top + i * kLineSpacing);
    return centres;
}

CDrumStaticModel::SRect LineRect(int32_t left, int32_t centre) {
    return {left, centre - kLineThickness / 2, kLineRight, centre + kLineThickness / 2};
}

} // namespace

// Returns the left edge of the staff, the shorter ledger edge above and below it, and the common
// right edge over the full height. The exclusive bottom staffBottom + 1 is where the lower ledger
// column begins, so the pieces meet without overlap.
std::vector<CDrumStaticModel::SRect> CDrumStaticModel::GuideColumns() const {
    const int drawn = DrawnLineCount();
    // An even number of lines shifts them by half a spacing, so the columns grow by 15 at both
    // ends, from 20..380 to 5..395.
    const int32_t offset = drawn % 2 == 0 ? kLineSpacing / 2 : 0;
    const std::vector<int32_t> lines = LineCentres(drawn);
    const int32_t staffTop = lines.front(), staffBottom = lines.back();
    return {
        {kStaffLineLeft, staffTop, kStaffLineLeft + 14, staffBottom + 1},
        {kLedgerLeft, kTopGuide - offset, kLedgerLeft + 14, staffTop},
        {kLedgerLeft, staffBottom + 1, kLedgerLeft + 14, kBottomGuide + offset + 1},
        {279, kTopGuide - offset, 293, kBottomGuide + offset + 1},
    };
}

std::vector<CDrumStaticModel::SRect> CDrumStaticModel::StaffLines() const {
    std::vector<SRect> lines;
    const std::vector<int32_t> centres = LineCentres(DrawnLineCount());
    for (size_t i = 0; i < centres.size(); ++i) {
        // The 2-line kit is drawn as three lines without the middle one.
        if (m_kit == 2 && i == 1)
            continue;
        lines.push_back(LineRect(kStaffLineLeft, centres[i]));
    }
    return lines;
}

std::vector<CDrumStaticModel::SRect> CDrumStaticModel::LedgerLines() const {
    std::vector<SRect> lines;
    const std::vector<int32_t> centres = LineCentres(DrawnLineCount());
    // Steps outwards from the staff. Five lines give ledger lines at 110, 80, 50 and 20, the limit
    // included; four give 125, 95, 65 and 35.
    for (int32_t y = centres.front() - kLineSpacing; y >= kTopGuide; y -= kLineSpacing)
        lines.push_back(LineRect(kLedgerLeft, y));
    for (int32_t y = centres.back() + kLineSpacing; y <= kBottomGuide; y += kLineSpacing)
        lines.push_back(LineRect(kLedgerLeft, y));
    return lines;
}

// ---- Links

CDrumStaticModel::SLine CDrumStaticModel::FindLinkPoints(const CDrumField& position, const CDrumField& note) {
    const int32_t first = std::abs(position.x1 - note.x1);
    // A negative x2 means the field has no second end; first + 1 then makes the first end win. For
    // position 0 and note 35 the distances are |208 - 358| = 150 and |291 - 358| = 67, so the line
    // starts at the right end. Equal distances keep the left end.
    const int32_t second = position.x2 >= 0 ? std::abs(position.x2 - note.x1) : first + 1;
    if (second < first)
        return {position.x2, position.y2, note.x1, note.y1};
    return {position.x1, position.y1, note.x1, note.y1};
}

std::vector<CDrumStaticModel::SLine> CDrumStaticModel::Links() const {
    std::vector<SLine> links;
    for (const CDrumField& position : m_positionFields) {
        const CDrumField* note = FindNoteField(position.value);
        if (note == nullptr)
            continue;
        // The link being redrawn by the drag is left out.
        if (m_dragging && m_dragSource && m_dropTarget &&
            ((SameField(m_dragSource, position) && SameField(m_dropTarget, *note)) ||
             (SameField(m_dragSource, *note) && SameField(m_dropTarget, position))))
            continue;
        links.push_back(FindLinkPoints(position, *note));
    }
    return links;
}

// Compares kind and index, because positions and notes both count from 0. The value is ignored, so
// a copied field still matches after its note has changed. Two empty fields do not count as the
// same.
bool CDrumStaticModel::SameField(const std::optional<CDrumField>& a,
                                 const std::optional<CDrumField>& b) const {
    return a && b && a->kind == b->kind && a->index == b->index;
}

bool CDrumStaticModel::IsHighlighted(const CDrumField& field) const {
    return SameField(m_dragSource, field) || SameField(m_dropTarget, field);
}

// ---- Mouse

CDrumStaticModel::SResult CDrumStaticModel::LButtonDown(int32_t x, int32_t y, bool shift) {
    SResult result;
    if (shift)
        SoundNoteAt(x, y);
    if (const CDrumField* field = HitTest(x, y)) {
        // A copy, not a pointer, so the drag does not depend on the field lists staying in place.
        m_dragSource = *field;
        m_dropTarget.reset();
        m_dragging = true;
        result.redraw = true;
    }
    return result;
}

// Sounds notes under a held Shift even when no drag is running. The result asks for a redraw only
// when the target changes, not on every move.
CDrumStaticModel::SResult CDrumStaticModel::MouseMove(int32_t x, int32_t y, bool leftButton, bool shift) {
    SResult result;
    if (leftButton && shift)
        SoundNoteAt(x, y);
    if (!m_dragging || !m_dragSource)
        return result;
    std::optional<CDrumField> target;
    const CDrumField* field = HitTest(x, y);
    // Only the other kind can be a target, so a drag from note to note or position to position
    // links nothing.
    if (field != nullptr && field->kind != m_dragSource->kind)
        target = *field;
    // The first test catches entering or leaving a target, the second moving straight from one to
    // another. Two empty targets count as unchanged.
    const bool changed =
        target.has_value() != m_dropTarget.has_value() || (target && !SameField(target, m_dropTarget));
    m_dropTarget = target;
    result.redraw = changed;
    return result;
}

// Makes the link when the drag ended on a target; without one it only clears the drag. Notifies on
// every such drop, even if the link already existed.
CDrumStaticModel::SResult CDrumStaticModel::LButtonUp() {
    SResult result;
    if (m_dragging && m_dragSource && m_dropTarget) {
        const CDrumField& note = m_dragSource->kind == CDrumField::Note ? *m_dragSource : *m_dropTarget;
        const CDrumField& position =
            m_dragSource->kind == CDrumField::Position ? *m_dragSource : *m_dropTarget;
        const uint8_t value = uint8_t(note.value);
        // A note is linked to one position of the kit at most.
        for (uint8_t& entry : m_currentKit)
            if (entry == value)
                entry = 0;
        // Must follow the clearing loop, which would otherwise erase the new entry. Dragging note
        // 38 from position 14, where it was, to position 16 holding 49 leaves 14 empty and 16 with
        // 38; 49 is no longer linked.
        if (position.index >= 0 && position.index < kPositionCount)
            m_currentKit[size_t(position.index)] = value;
        for (CDrumField& field : m_positionFields)
            field.value = m_currentKit[size_t(field.index)];
        result.notify = true;
    }
    // Read before the flag is cleared, so a release without a drag asks for no redraw.
    result.redraw = m_dragging;
    m_dragging = false;
    m_dragSource.reset();
    m_dropTarget.reset();
    StopSounding();
    return result;
}

// During a drag the right button only cancels it and unlinks nothing. Otherwise it empties the
// position under the point and notifies even if that was already empty; note fields ignore it.
CDrumStaticModel::SResult CDrumStaticModel::RButtonDown(int32_t x, int32_t y) {
    SResult result;
    if (m_dragging) {
        m_dragging = false;
        m_dragSource.reset();
        m_dropTarget.reset();
        result.redraw = true;
        return result;
    }
    const CDrumField* field = HitTest(x, y);
    if (field != nullptr && field->kind == CDrumField::Position) {
        m_currentKit[size_t(field->index)] = 0;
        // Kept in step with the kit entry, since Links() and the sound read the field's value.
        m_positionFields[size_t(field->index)].value = 0;
        result.redraw = true;
        result.notify = true;
    }
    return result;
}

CDrumStaticModel::SResult CDrumStaticModel::KillFocus() {
    SResult result;
    result.redraw = m_dragging;
    m_dragging = false;
    m_dragSource.reset();
    m_dropTarget.reset();
    StopSounding();
    return result;
}

// A position sounds the note linked to it. A gap or an empty position gives 0 and silences the
// preview.
void CDrumStaticModel::SoundNoteAt(int32_t x, int32_t y) {
    const CDrumField* field = HitTest(x, y);
    const int32_t note = field != nullptr ? field->value : 0;
    if (note == 0) {
        StopSounding();
        return;
    }
    // Keeps a note from restarting on every move within its field, or on reaching a position that
    // holds the same note.
    if (note == m_soundingNote)
        return;
    PlayNotePreview(note, 0, g_previewInstrument.get(), true);
    m_soundingNote = note;
}

void CDrumStaticModel::StopSounding() {
    // Ends the preview only if this grid started a note, so it does not cut off a preview begun
    // elsewhere.
    if (m_soundingNote == 0)
        return;
    EndPreview();
    m_soundingNote = 0;
}
