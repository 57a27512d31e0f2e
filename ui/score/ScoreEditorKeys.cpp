// The score editor's keys and characters: fret numbers typed on a tablature note, keys and characters of the
// in-place text editor, and the moves from syllable to syllable and from verse to verse of a lyric editor.

#include <Qt>
#include <algorithm>
#include <limits>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/DurationChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TextEditor.h"

namespace {

// Key codes arrive with the modifier bits mixed in. This mask removes them, so that Shift with
// Enter still compares equal to Key_Enter.
constexpr uint32_t kKeyMask = ~uint32_t(Qt::KeyboardModifierMask);
// Program setting "TAB Number Timer (in sec.)".
constexpr int32_t kTabTimerSetting = 70;
constexpr int32_t kMillisecondsPerSecond = 1000;
// The text kinds of lyric lines 0 to 9.
constexpr int32_t kFirstLyricKind = 3;
constexpr int32_t kLastLyricKind = 12;
// Kinds 3 to 12 give ten lines, so a line index is the kind minus 3 and runs from 0 to 9.
constexpr int32_t kLyricLines = kLastLyricKind - kFirstLyricKind + 1;
constexpr uint32_t kSetLyricLabel = CVerticalEventChunk::kLabelSetLyric;

// Must hold before kFirstLyricKind is subtracted from a kind; otherwise the result is no valid
// line index.
bool IsLyricKind(int32_t kind) {
    return kind >= kFirstLyricKind && kind <= kLastLyricKind;
}

// The first vertical event of a staff line, in measure order.
CVerticalEventChunk* FirstEventOf(const CStaffLine* staffLine) {
    if (staffLine == nullptr)
        return nullptr;
    // Measures without a vertical event are passed over, so the result may lie in a later measure,
    // or be null if the line has none.
    for (CMeasure* measure : staffLine->GetMeasures())
        for (int i = 0; measure != nullptr && i < measure->GetChunkCount(); ++i)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i)))
                return event;
    return nullptr;
}

// The largest lyric line count of the staff line's measures.
int LyricLineCount(const CStaffLine* staffLine) {
    // Measures may differ in their number of verses, so the largest count stands for the staff
    // line; a null line counts 0.
    int count = 0;
    if (staffLine != nullptr)
        for (const CMeasure* measure : staffLine->GetMeasures())
            if (measure != nullptr)
                count = std::max(count, measure->CountLyricLines());
    return count;
}

} // namespace

// ---- Keys and characters

bool CScoreEditor::OnKeyDown(uint32_t keyCode) {
    // Has to run first, because the branch below calls methods on the noted tablature note.
    DropDeadTabEntry();
    const uint32_t key = keyCode & kKeyMask;
    const bool shift = (keyCode & Qt::ShiftModifier) != 0;
    // An active fret entry takes keys before the text editor and returns on every path, so the
    // text editor sees no key while it lasts.
    if (m_tabEntryNote != nullptr) {
        switch (key) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace: {
            CTabulatureNoteChunk* note = m_tabEntryNote;
            note->EraseFretDigit(m_transaction);
            // Beginning again with the same note keeps the entry open, sets edit state 2 and
            // starts the timer anew.
            BeginTabEntry(note, false);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Space:
            // These keys end the entry but are reported as unused, so the caller can still act on
            // them.
            EndTabEntry();
            return false;
        default:
            // The digit itself arrives as a character.
            return key >= Qt::Key_0 && key <= Qt::Key_9;
        }
    }
    if (m_textEditor == nullptr)
        return false;
    if (key == Qt::Key_Escape) {
        CommitText(true);
        return true;
    }
    // When OnLyricKey returns false it has not yet committed anything, so the text editor can
    // still handle the key on unchanged text.
    if (IsLyricKind(m_textKind) && OnLyricKey(key, shift, m_textKind - kFirstLyricKind))
        return true;
    if (m_textEditor != nullptr) {
        m_textEditor->OnKey(key, shift);
        RedrawTextEditor();
    }
    // With a text editor open the key counts as used, whatever the editor did with it.
    return true;
}

// Handles the keys that leave the current syllable. True means the key is used up; false passes it
// on to the text editor, as for an arrow in the middle of a word.
bool CScoreEditor::OnLyricKey(uint32_t key, bool shift, int32_t line) {
    // Taken before CommitText runs, since the moves below start from the syllable that was being
    // edited.
    CVerticalEventChunk* event = m_lyricEvent;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        CommitText(false);
        RespaceCurrentSystemLine();
        // Read after the respacing, which checks the layout first, so that the staff line is the
        // current one.
        CStaffLine* staffLine = m_staffLine;
        CVerticalEventChunk* first = FirstEventOf(staffLine);
        if (first == nullptr)
            return true;
        // An event without a record cannot be opened, so the pages are laid out again and the key
        // ends here without opening an editor.
        if (FindEventRecord(first) == nullptr) {
            m_score->RelayoutPages();
            CheckLayoutGeneration();
            return true;
        }
        // The next verse; the editor never goes past the last verse it can edit.
        const int32_t next = std::min(line + 1, kLyricLines - 1);
        // The largest count decides: one measure that already has ten verses blocks the insertion
        // for the whole staff line.
        if (shift && LyricLineCount(staffLine) < kLyricLines) {
            // A new empty verse right under the current one, in every measure of the staff line.
            BeginGroup(kSetLyricLabel);
            for (CMeasure* measure : staffLine->GetMeasures())
                if (measure != nullptr)
                    measure->InsertLyricLine(m_transaction, line + 1);
            if (m_transaction != nullptr)
                m_transaction->End();
        }
        OpenLyricOnEvent(first, next, false);
        return true;
    }
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const bool down = key == Qt::Key_Down;
        // The first and the last verse keep the key without moving.
        if (down ? line + 1 >= kLyricLines : line <= 0)
            return true;
        CommitText(false);
        RespaceCurrentSystemLine();
        OpenLyricOnEvent(event, down ? line + 1 : line - 1, false);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool right = key == Qt::Key_Right;
        // Inside the text the arrows belong to the editor; only at the edge in the direction of
        // travel do they change the syllable.
        if (right ? !m_textEditor->IsCaretAtEnd() : !m_textEditor->IsCaretAtStart())
            return false;
        // One group spans the commit and the move, and End below closes it, also when there is no
        // neighbour to move to.
        BeginGroup(kSetLyricLabel);
        CommitText(false);
        RespaceCurrentSystemLine();
        CVerticalEventChunk* target = nullptr;
        if (event != nullptr)
            target = right ? event->GetNextVe(false, false) : event->GetPreviousVe(false, false);
        if (target != nullptr)
            OpenLyricOnEvent(target, line, !right);
        if (m_transaction != nullptr)
            m_transaction->End();
        return true;
    }
    case Qt::Key_Backspace: {
        // Away from the start, Backspace is left to the editor, which deals with it as plain text
        // editing.
        if (!m_textEditor->IsCaretAtStart())
            return false;
        BeginGroup(kSetLyricLabel);
        CommitText(false);
        RespaceCurrentSystemLine();
        CVerticalEventChunk* previous = event != nullptr ? event->GetPreviousVe(false, false) : nullptr;
        if (previous != nullptr) {
            // The previous syllable ends its word now.
            previous->SetLyricTextWithUndo(m_transaction, line, previous->GetLyric(line).GetText(),
                                           CVeLyric::kSeparatorWordEnd);
            // The test below compares staff lines through the records, so the previous event needs
            // to be placed first.
            if (FindEventRecord(previous) == nullptr) {
                m_score->RelayoutPages();
                CheckLayoutGeneration();
            }
        }
        // Both records are fetched after the respacing and the possible new page layout, not
        // before, so they match the current layout.
        CChunkHitRect* own = event != nullptr ? FindEventRecord(event) : nullptr;
        CChunkHitRect* before = previous != nullptr ? FindEventRecord(previous) : nullptr;
        CStaffLine* staffLine = own != nullptr ? own->GetStaffLine() : nullptr;
        // The syllable is the first of its staff line when there is no placed event before it or
        // that event lies on another staff line. Without a record of its own, no verse is removed.
        if (staffLine != nullptr && (before == nullptr || before->GetStaffLine() != staffLine)) {
            // Backspace at the start of the staff line's first syllable of an empty verse removes the verse.
            const std::vector<CMeasure*>& measures = staffLine->GetMeasures();
            // The commit above has already stored the current text, so it counts in this test too;
            // null measures count as empty.
            const bool empty = std::all_of(measures.begin(), measures.end(), [line](const CMeasure* measure) {
                return measure == nullptr || measure->IsLyricLineEmpty(line);
            });
            if (empty)
                for (CMeasure* measure : measures)
                    if (measure != nullptr)
                        measure->DeleteLyricLine(m_transaction, line);
        }
        if (previous != nullptr)
            OpenLyricOnEvent(previous, line, true);
        if (m_transaction != nullptr)
            m_transaction->End();
        return true;
    }
    default:
        return false;
    }
}

bool CScoreEditor::OnChar(uint32_t character) {
    DropDeadTabEntry();
    // Only digits are taken for the fret; any other character goes on to the text editor if one is
    // open.
    if (m_tabEntryNote != nullptr && character >= '0' && character <= '9') {
        CTabulatureNoteChunk* note = m_tabEntryNote;
        // The character becomes its value, so '7' is passed as 7.
        note->TypeFretDigit(m_transaction, int32_t(character - '0'));
        BeginTabEntry(note, false);
        return true;
    }
    if (m_textEditor == nullptr)
        return false;
    // In lyrics these four characters end the syllable instead of being inserted; in other text
    // kinds they are ordinary characters.
    if (IsLyricKind(m_textKind) &&
        (character == '\t' || character == ' ' || character == '-' || character == '_')) {
        OnLyricSeparator(character, m_textKind - kFirstLyricKind);
        return true;
    }
    const bool used = m_textEditor->InsertChar(char32_t(character), false);
    if (used)
        RedrawTextEditor();
    return used;
}

// Stores the separator with the current syllable and opens the next one. The separator has to be
// set before CommitText, which closes the work on this syllable.
void CScoreEditor::OnLyricSeparator(uint32_t character, int32_t line) {
    m_textEditor->SetSeparator(int(character));
    // A lone hyphen or underscore is kept as the syllable itself.
    bool typed = false;
    if (m_textEditor->GetText().GetLine(0).empty() && (character == '-' || character == '_')) {
        m_textEditor->InsertChar(char32_t(character), true);
        typed = true;
    }
    // Tab just moves on. The other three mark the text as changed even if no letter was typed,
    // because the separator itself is new.
    if (character != '\t')
        m_textEditor->SetChanged(true);
    BeginGroup(kSetLyricLabel);
    CVerticalEventChunk* event = m_lyricEvent;
    CommitText(false);
    CVerticalEventChunk* next = event != nullptr ? event->GetNextVe(false, false) : nullptr;
    // For notes A, B and C, an underscore after a syllable on A writes "_" on B and opens C. A
    // lone underscore on A is already its text, so B is not skipped and opens next.
    if (character == '_' && !typed && next != nullptr) {
        // The next note carries the extender; the syllable after it comes next.
        next->SetLyricTextWithUndo(m_transaction, line, "_", CVeLyric::kSeparatorExtender);
        next = next->GetNextVe(false, false);
    }
    // Comes after both texts are written, so that the spacing takes the extender into account as
    // well.
    RespaceCurrentSystemLine();
    if (next != nullptr)
        OpenLyricOnEvent(next, line, false);
    if (m_transaction != nullptr)
        m_transaction->End();
}

// Makes the event's record current, scrolls to it and opens the lyric editor there. False means
// the event could not be placed or no editor was opened.
bool CScoreEditor::OpenLyricOnEvent(CVerticalEventChunk* event, int32_t line, bool caretAtEnd) {
    if (event == nullptr || m_score == nullptr)
        return false;
    CheckLayoutGeneration();
    CChunkHitRect* record = FindEventRecord(event);
    if (record == nullptr) {
        // Not placed yet: the pages are laid out again, and the editor opens when that placed it.
        m_score->RelayoutPages();
        // The record has to be looked up again after the new layout; a second failure gives up
        // rather than trying once more.
        CheckLayoutGeneration();
        record = FindEventRecord(event);
        if (record == nullptr)
            return false;
    }
    MakeHitCurrent(record);
    ScrollIntoView(record);
    OpenLyric(event, line);
    if (m_textEditor != nullptr && caretAtEnd) {
        m_textEditor->MoveCaretToEnd();
        RedrawTextEditor();
    }
    return m_textEditor != nullptr;
}

CChunkHitRect* CScoreEditor::FindEventRecord(CVerticalEventChunk* event) const {
    if (event == nullptr)
        return nullptr;
    // The event's own record is preferred; otherwise the first voice slot with a record stands in
    // for it.
    if (CChunkHitRect* own = FindHitRecord(event))
        return own;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (CChunkHitRect* record = FindHitRecord(event->GetVoiceChunk(slot)))
            return record;
    return nullptr;
}

void CScoreEditor::RespaceCurrentSystemLine() {
    // Checked before m_systemLine is read, so that the relayout works on the current line.
    CheckLayoutGeneration();
    if (m_systemLine != nullptr)
        m_systemLine->Relayout(true);
}

void CScoreEditor::ScrollIntoView(CChunkHitRect* record) {
    if (record == nullptr || m_view == nullptr)
        return;
    const tagLayoutRect visible = GetVisibleCanvas();
    ScrollToHitRecord(record, false, &visible, false);
}

// ---- Fret entry

void CScoreEditor::DropDeadTabEntry() {
    // Leaves before the walk over the whole score when no entry is active, which keeps ordinary
    // keys cheap.
    if (m_tabEntryNote == nullptr)
        return;
    // Only addresses are compared: the note may be gone.
    const auto holds = [this](const CScore& score) {
        // Visits parts, systems, measures, events, voices and notes; the null tests in the loop
        // conditions skip missing levels.
        for (int p = 0; p < score.GetPartCount(); ++p) {
            const CSystemManager* grid = score.GetPart(p)->GetSystemManager();
            for (int c = 0; grid != nullptr && c < grid->GetSystemCount(); ++c) {
                const CSystem* system = grid->GetSystem(c);
                for (int m = 0; system != nullptr && m < system->GetMeasureCount(); ++m) {
                    const CMeasure* measure = system->GetMeasure(m);
                    for (int i = 0; measure != nullptr && i < measure->GetChunkCount(); ++i) {
                        const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                        for (int v = 0; event != nullptr && v < CVerticalEventChunk::kVoiceCount; ++v) {
                            const auto* chord =
                                dynamic_cast<const CTabulatureStemChunk*>(event->GetVoiceChunk(v));
                            for (int n = 0; chord != nullptr && n < chord->GetNoteCount(); ++n)
                                if (chord->GetNoteAt(n) == m_tabEntryNote)
                                    return true;
                        }
                    }
                }
            }
        }
        return false;
    };
    if (m_score != nullptr && holds(*m_score))
        return;
    // The note's edit state is not reset here, as EndTabEntry does, because the note must not be
    // touched once it is no longer in the score.
    m_tabEntryNote = nullptr;
    if (m_view != nullptr)
        m_view->StopTimer(kTabEntryTimer);
}

// Starts or continues an entry. A first call sets edit state 1, later ones after a digit or a
// deletion set 2.
void CScoreEditor::BeginTabEntry(CTabulatureNoteChunk* note, bool first) {
    if (note == nullptr)
        return;
    DropDeadTabEntry();
    // Another note's entry is ended first, so at most one note is in an edit state; the call
    // before has already dropped a note that is gone.
    if (m_tabEntryNote != nullptr && m_tabEntryNote != note)
        EndTabEntry();
    m_tabEntryNote = note;
    note->SetEditState(first ? 1 : 2);
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    const int32_t seconds = settings != nullptr ? settings->GetPreferenceInt(kTabTimerSetting) : 0;
    // A setting of 0, or no settings, means no timer. The product is formed in 64 bits and capped:
    // 2 seconds give 2000, while 3000000 seconds would exceed the int range and become 2147483647.
    if (seconds > 0 && m_view != nullptr)
        m_view->StartTimer(kTabEntryTimer, int(std::min<int64_t>(int64_t(seconds) * kMillisecondsPerSecond,
                                                                 std::numeric_limits<int32_t>::max())));
    if (m_view != nullptr)
        m_view->RedrawView();
}

void CScoreEditor::EndTabEntry() {
    // Clears the pointer if the note is gone, so that SetEditState is called on an existing note.
    DropDeadTabEntry();
    if (m_tabEntryNote != nullptr) {
        m_tabEntryNote->SetEditState(0);
        m_tabEntryNote = nullptr;
    }
    // Stops the timer even when no entry was active, so it cannot fire after the end.
    if (m_view != nullptr) {
        m_view->StopTimer(kTabEntryTimer);
        m_view->RedrawView();
    }
}
