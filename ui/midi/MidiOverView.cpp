/*
 * Shows a MIDI part as a stack of track rows, drawing its notes as bars whose height in the row
 * follows the pitch, and runs the edits made on marked notes or tracks. A layout rebuild first
 * works out a key scale per track, which the filling of the bar cells then reads. Edits share one
 * path: PrepareEdit stops playback and hands out the transaction, the change is made between Begin
 * and End, FinishPartEdit carries it into the score or the part, and UpdateAllMidiViews redraws. A
 * part tied to a score has its notes changed first and its measures written back, while a part
 * without one is settled by itself. Editing notes needs the written view (mode 1); copying and
 * deleting a track work in either view.
 */
#include "ui/midi/MidiOverView.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/conversion/MidiQuantizer.h"
#include "midi/conversion/MidiWriteBack.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiClipboard.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteScaling.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/TaskDlg.h"
#include "ui/midi/MidiMeasureRect.h"
#include "ui/midi/MidiPasteDialog.h"
#include "ui/midi/MidiTrackDialog.h"
#include "ui/midi/MidiVelocityDurationDialog.h"

namespace {

// Undo labels of the overview's own edits (the clipboard's "Cut" and "Paste" are the clipboard's).
constexpr uint32_t kLabelSnapNotes = 44198;
constexpr uint32_t kLabelChangeVelocitiesDurations = 44200;

// Commands.
constexpr uint32_t kCommandDelete = 57632;
constexpr uint32_t kCommandCopy = 57634;
constexpr uint32_t kCommandCut = 57635;
constexpr uint32_t kCommandPaste = 57637;
constexpr uint32_t kCommandSelectAll = 57642;
constexpr uint32_t kCommandPasteSpecial = 22457;
constexpr uint32_t kCommandDeleteTrack = 22460;
constexpr uint32_t kCommandVelocitiesDurations = 22465;
constexpr uint32_t kCommandShowFirstTrack = 32940;
constexpr uint32_t kCommandPreviousPage = 32807;
constexpr uint32_t kCommandNextPage = 32808;
constexpr uint32_t kCommandConvertMidiToScore = 32890;

// Every row is this many units high; a key span fills it.
constexpr int32_t kRowUnits = 256;
// Walks along tie and ornament links stop after this many steps, so a damaged ring ends.
constexpr int kMaxChainSteps = 4096;

// The note a bar piece continues from: the tied-from note, or in the written view the ornament-chain
// predecessor of a note that has no tie.
CMidiNote* PreviousPiece(CMidiNote* note, bool written) {
    // A tie wins over an ornament link when the note has both.
    if (CMidiNote* tied = note->GetTiedFrom())
        return tied;
    // The played view joins pieces by ties alone, so ornament notes stay separate bars there.
    return written ? note->GetChainPrevious() : nullptr;
}

// The mirror of PreviousPiece; both must follow the same links, or a chain would be joined from
// one side only.
CMidiNote* NextPiece(CMidiNote* note, bool written) {
    if (CMidiNote* tied = note->GetTiedTo())
        return tied;
    return written ? note->GetChainNext() : nullptr;
}

// Adds the measures reached by the chains to the list passed in. Callers run it before an edit and
// again after it with the first result, so the final list covers where the notes were as well as
// where they ended up.
std::vector<CMidiMeasure*> TouchedByChains(const std::vector<CMidiNote*>& heads,
                                           std::vector<CMidiMeasure*> touched = {}) {
    for (CMidiNote* head : heads)
        CollectTouchedMeasures(head, touched);
    return touched;
}

// The text cut at the end with "..." until it fits the width; empty when not even that fits.
std::u32string FitText(IDrawContext& dc, std::u32string text, int32_t width) {
    // A text that fits is returned whole, without dots.
    if (dc.GetTextExtent(text).cx <= width)
        return text;
    const std::u32string dots = U"...";
    while (!text.empty()) {
        // One code point goes at a time and the rest is measured again with the dots, so "Violin"
        // is tried as "Violi...", then "Viol...". Working on code points rather than UTF-8 bytes
        // keeps a character from being cut in the middle.
        text.pop_back();
        if (dc.GetTextExtent(text + dots).cx <= width)
            return text + dots;
    }
    return dc.GetTextExtent(dots).cx <= width ? dots : std::u32string();
}

} // namespace

CMidiOverView::CMidiOverView(QWidget* parent) : CMidiViewBase(parent) {
    m_zoomX = 0.25;
    m_zoomY = 0.25;
    m_dataBackground = MakeColorRef(255, 255, 255);
    m_rowFontLimit = 100;
    AddOverViewCommands();
}

CMidiOverView::~CMidiOverView() = default;

// ---- Rows

int32_t CMidiOverView::GetRowEnd() const {
    // Rows are numbered like the tracks and this end is exclusive. Without a part it is 0, which
    // leaves the row loops with nothing to do.
    return m_part ? m_part->GetTrackCount() : 0;
}

CMidiMeasure* CMidiOverView::GetRowMeasure(CMidiSystem* system, int32_t row) const {
    // The row number serves directly as the index of the measure inside the system.
    return system && row >= 0 ? system->GetMeasure(row) : nullptr;
}

std::string CMidiOverView::GetItemTip(const CMidiRect* rect) const {
    return rect && rect->GetEvent() ? rect->GetEvent()->GetDescription() : std::string();
}

void CMidiOverView::RebuildLayout() {
    // Key ranges first: every cell of a row scales its notes by its track's range.
    m_pitchScales.assign(size_t(std::max(GetRowEnd(), 0)), SPitchScale());
    for (int32_t row = GetFirstRow(); m_part && row < GetRowEnd(); ++row) {
        CMidiTrack* track = m_part->GetTrack(row);
        // A missing track keeps the default scale set by the assign above, so the indexes of the
        // later rows do not shift.
        if (!track)
            continue;
        // The lowest and highest key read below are results of this call, so it has to come first.
        track->ComputeKeyRange();
        // Whole octaves around the notes, two semitones more below and above.
        const int32_t low = (track->GetLowestKey() / 12) * 12 - 2;
        const int32_t high = (track->GetHighestKey() / 12) * 12 + 14;
        // The span is a divisor in the next line; a range that comes out empty or reversed is
        // replaced by one octave.
        const int32_t span = high - low < 1 ? 12 : high - low;
        // With notes from key 60 to 67, low is 58, high is 74 and the span 16, so a semitone takes
        // 256 / 16 = 16 units of the row.
        m_pitchScales[size_t(row)] = {double(kRowUnits) / span, low, high};
    }
    CMidiViewBase::RebuildLayout();
}

// Turns the notes of one bar and track into rectangles inside the cell. Horizontal positions are
// ticks from the start of the bar, vertical ones are row units counted downwards from 0 to 256.
void CMidiOverView::FillMeasureRect(CMidiMeasureRect* cell, CMidiMeasure* measure, int32_t row) {
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    // The row is checked against the scales as well, since a cell can only be filled for a row
    // that RebuildLayout has measured.
    if (!cell || !system || row < 0 || size_t(row) >= m_pitchScales.size())
        return;
    const SPitchScale pitch = m_pitchScales[size_t(row)];
    // Note times count from the start of the system, so the bar's own offset is taken off. With a
    // system at tick 1920 and the cell at 3840 the offset is 1920, and a note at 2400 in the
    // measure starts 480 ticks into this bar.
    const int32_t barOffset = cell->left - system->GetStartTick();
    const int32_t barLength = system->GetMeasureLength();
    const bool written = GetMode() == 1;
    for (int e = 0; e < measure->GetEventCount(); ++e) {
        auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
        // Other events, and notes that are not playable in the chosen view, get no rectangle.
        if (!note || note->GetStatusValue() != CMidiTrackEvent::kStatusNoteOn || !note->IsPlayable(written))
            continue;
        const int32_t start =
            (written ? note->GetNotatedTimeInMeasure() : note->GetTimeInMeasure()) - barOffset;
        const int32_t length = written ? note->GetNotatedDuration() : note->GetDuration();
        // Notes of earlier and later bars of the system belong to their own cells; a note without length
        // is not drawn (the notes after it are).
        if (start < 0 || start >= barLength || length < 1)
            continue;

        const int32_t k = note->GetKey() - pitch.low;
        // A bar reaches one semitone above and one below its key. With low 58 and a scale of 16,
        // key 60 gives k = 2, so top is 256 - 48 = 208 and bottom is 256 - 16 = 240.
        int32_t top = kRowUnits - int32_t((k + 1) * pitch.scale);
        int32_t bottom = kRowUnits - int32_t((k - 1) * pitch.scale);
        // Thin bars are widened to stay visible, kept inside the row.
        if (bottom - top < 2 * m_thinBarMargin) {
            // Widening adds the margin on both sides, and what would stick out of the row is moved
            // to the other side instead of being lost. With a margin of 10, a bar at 3-7 becomes
            // 0-24 and one at 250-254 becomes 232-256, both 24 high.
            top -= m_thinBarMargin;
            if (top < 0) {
                bottom -= top;
                top = 0;
            }
            bottom += m_thinBarMargin;
            if (bottom > kRowUnits) {
                top -= bottom - kRowUnits;
                bottom = kRowUnits;
            }
        }
        // The sum is formed in 64 bits, as a very long duration could overflow 32. The right edge
        // is not cut at the end of the bar, so a long note runs on past it.
        const int32_t right = int32_t(std::min<int64_t>(int64_t(start) + length, INT32_MAX));
        auto owned = std::make_unique<CMidiRect>(note, start, top, right, bottom);
        // The plain pointer is kept because ownership passes to the cell below, while the chain
        // links still need the rectangle.
        CMidiRect* rect = owned.get();
        if (CMidiInstrument* instrument = note->GetInstrument())
            rect->fillColour = instrument->GetColor();
        cell->AddRect(std::move(owned));

        // Join the pieces of a tie chain that are drawn already, so the chain reads as one bar.
        int steps = 0;
        // Pieces that have no rectangle are passed over until the nearest drawn one is found.
        // Reaching the note itself again, or the step limit, ends the walk, so a ring of links
        // cannot hang the layout.
        for (CMidiNote* previous = PreviousPiece(note, written);
             previous && previous != note && steps < kMaxChainSteps;
             previous = PreviousPiece(previous, written), ++steps)
            if (CMidiRect* found = FindRect(previous)) {
                found->SetNextPiece(rect);
                break;
            }
        steps = 0;
        // The following pieces are searched too, because a later piece of the chain may have been
        // drawn before this one.
        for (CMidiNote* next = NextPiece(note, written); next && next != note && steps < kMaxChainSteps;
             next = NextPiece(next, written), ++steps)
            if (CMidiRect* found = FindRect(next)) {
                found->SetPreviousPiece(rect);
                break;
            }
    }
}

// ---- Drawing

void CMidiOverView::DrawRowHeader(IDrawContext& dc, int32_t top, int32_t bottom, int32_t row) {
    const DcPen oldPen = dc.SelectPen(DcPen{MakeColorRef(0, 0, 0), 2});
    // The line under the row is drawn before the track is looked up, so a row without a track is
    // still closed off.
    dc.Line(0, bottom, m_headerWidth - 1, bottom);
    dc.SelectPen(oldPen);
    CMidiTrack* track = m_part ? m_part->GetTrack(row) : nullptr;
    if (!track)
        return;
    const DcRect box{3, top + 3, m_headerWidth - 3, bottom - 3};
    // A row or header too small for the 3-unit inset leaves no room for a name.
    if (box.right <= box.left || box.bottom <= box.top)
        return;
    const std::u32string text =
        FitText(dc, Utf8ToCodePoints(track->GetDisplayName(true)), box.right - box.left);
    if (text.empty())
        return;
    // The height is taken from the shortened text and used below to centre it vertically in the
    // box.
    const int32_t height = dc.GetTextExtent(text).cy;
    dc.SetTextColor(MakeColorRef(0, 0, 0));
    dc.SetTransparentBackground();
    const uint32_t oldAlign = dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
    // FitText limits only the width; the clip keeps a name taller than the row from spilling into
    // its neighbours.
    dc.SaveClip();
    // The clip rectangle is given with the viewport origin added, whereas TextOut below takes the
    // same box without it.
    dc.IntersectClipRect(DcRect{box.left + dc.GetViewportOrigin().x, box.top + dc.GetViewportOrigin().y,
                                box.right + dc.GetViewportOrigin().x, box.bottom + dc.GetViewportOrigin().y});
    dc.TextOut(box.left, (box.top + box.bottom - height) / 2, text);
    dc.RestoreClip();
    dc.SetTextAlign(oldAlign);
}

// ---- Marking, updates, part

void CMidiOverView::MarkInRect(const DcRect& clientRect) {
    // Marks are cleared in the whole sequence, not just in the shown part, before the base marks
    // what lies in the rectangle.
    if (CMidi* midi = GetMidi())
        midi->UnmarkAll(true);
    CMidiViewBase::MarkInRect(clientRect);
}

void CMidiOverView::OnUpdate(CView* sender, intptr_t hint, void* data) {
    // Without a part the base only empties the rows on a rebuild, so no cell outlives the events it shows.
    CMidiViewBase::OnUpdate(sender, hint, data);
}

void CMidiOverView::SetPart(CMidiPart* part) {
    // The base goes first so that m_part is already the new part when the rebuild below asks for
    // its rows.
    CMidiViewBase::SetPart(part);
    // A format-0 file keeps everything in its one track, the first: it is shown. So is a first track that
    // holds notes (a format-1 file whose first track is not a bare tempo map), which would otherwise be out
    // of sight.
    CMidi* midi = part ? part->GetMidi() : nullptr;
    CMidiTrack* first = part && part->GetTrackCount() > 0 ? part->GetTrack(0) : nullptr;
    bool firstHasNotes = false;
    // Only a sequence without a score has its first track searched for notes; with a score, just
    // the file format can bring the track into view.
    if (first != nullptr && midi != nullptr && midi->GetScore() == nullptr) {
        first->ComputeKeyRange();
        // A lowest key below 0 stands for a track without notes.
        firstHasNotes = first->GetLowestKey() >= 0;
    }
    // The flag is only raised here and not lowered again, so a part set later keeps the first
    // track visible. If it is up already, the extra rebuild is skipped.
    if (midi && (midi->GetFileFormat() == 0 || firstHasNotes) && !m_showFirstTrack) {
        m_showFirstTrack = true;
        OnUpdate(nullptr, kHintMidiRebuild, nullptr);
    }
}

void CMidiOverView::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    // With nothing under the pointer the old tip is cleared before the base handles the move.
    if (!m_hoverItem)
        SetToolTipText(std::string());
    CMidiViewBase::OnMouseMove(flags, x, y);
}

// Finds the track whose header lies under a point in window coordinates; null outside the header
// column, on or above the ruler's lower edge, and below the last row.
CMidiTrack* CMidiOverView::TrackAt(QPoint client) const {
    if (!m_part || client.x() < 0 || client.x() >= m_headerWidth || client.y() <= m_rulerHeight)
        return nullptr;
    // Row tops are summed in document coordinates, so the point is converted first to account for
    // scrolling.
    const int32_t y = ClientToDoc(client).y();
    int32_t top = 0;
    for (int32_t row = GetFirstRow(); row < GetRowEnd(); ++row) {
        const int32_t bottom = top + GetRowHeight(row);
        // Both edges count as inside, so a point exactly on the border between two rows goes to
        // the upper one, which is tested first.
        if (y >= top && y <= bottom)
            return m_part->GetTrack(row);
        top = bottom;
    }
    return nullptr;
}

// Returns null both when no track is marked and when more than one is, so callers need a single
// check. Tracks before the first shown row are not considered.
CMidiTrack* CMidiOverView::FindSingleMarkedTrack() const {
    CMidiTrack* found = nullptr;
    for (int32_t row = GetFirstRow(); m_part && row < GetRowEnd(); ++row) {
        CMidiTrack* track = m_part->GetTrack(row);
        if (!track || !track->IsMarked())
            continue;
        if (found)
            return nullptr;
        found = track;
    }
    return found;
}

CMidiClipboard* CMidiOverView::GetClipboard() const {
    // A clipboard set on the view takes precedence over the application's shared one.
    if (m_clipboard)
        return m_clipboard;
    CQuillora4App* app = CQuillora4App::GetApp();
    return app ? app->GetMidiClipboard() : nullptr;
}

// ---- Mouse

void CMidiOverView::OnLButtonUp(uint32_t flags, QPoint point) {
    // While zooming or dragging, the release belongs to that gesture, so the base gets it even
    // over a track header.
    CMidiTrack* track = !IsZoomMode() && !IsTracking() ? TrackAt(point) : nullptr;
    CMidi* midi = GetMidi();
    if (!track || !midi) {
        CMidiViewBase::OnLButtonUp(flags, point);
        return;
    }
    // A click on a track's header marks the whole track.
    midi->UnmarkAll(true);
    // Clearing the marks first leaves this as the one marked track, which is what the delete-track
    // command asks for.
    track->MarkAll(true);
    UpdateAllMidiViews(kHintSelectionChanged);
}

void CMidiOverView::OnLButtonDblClk(uint32_t flags, QPoint point) {
    CMidiTrack* track = !IsZoomMode() && !IsTracking() ? TrackAt(point) : nullptr;
    if (!track) {
        CMidiViewBase::OnLButtonDblClk(flags, point);
        return;
    }
    // The first click of the pair has already marked the track on its release; that marking is
    // taken back here.
    track->UnmarkAll(true);
    UpdateAllMidiViews(kHintSelectionChanged);
    // The per-track view of kind 0: the document has none to open, so nothing opens.
    if (auto* document = dynamic_cast<CQuillora4Doc*>(GetDocument()))
        document->OpenMidiView(0, m_part, track);
}

void CMidiOverView::OnRButtonUp(uint32_t flags, QPoint point) {
    CMidiTrack* track = !IsZoomMode() && !IsTracking() ? TrackAt(point) : nullptr;
    if (!track || !GetDocument()) {
        CMidiViewBase::OnRButtonUp(flags, point);
        return;
    }
    CMidiTrackDialog dialog(this);
    dialog.SetTrack(track);
    dialog.DoModal();
}

void CMidiOverView::showEvent(QShowEvent* event) {
    CMidiViewBase::showEvent(event);
    // Qt sends a show event each time the widget becomes visible again; the steps below are meant
    // for the first one only.
    if (m_created)
        return;
    m_created = true;
    // The editor takes the task window's place; a MIDI file opened through the shortcut goes on to the
    // conversion into a score.
    CloseTaskWindow();
    CQuillora4App* app = CQuillora4App::GetApp();
    if (app && app->TestModeFlag(CQuillora4App::ModeOpenMidiShortcut)) {
        // The flag is cleared as it is used, so the next view that opens does not start the
        // conversion again.
        app->ClearModeFlag(CQuillora4App::ModeOpenMidiShortcut);
        if (CMainFrame* frame = app->GetMainFrame())
            frame->PostCommand(kCommandConvertMidiToScore);
    }
}

// ---- Commands

void CMidiOverView::AddOverViewCommands() {
    // Asked afresh at every command update, because the part and its marks change while the
    // handlers stay registered.
    auto marked = [this] { return m_part && m_part->HasMarked(); };
    // Editing acts on written values only; played values (mode 0) can be looked at and copied.
    auto editMarked = [this, marked](CCmdUI& ui) {
        if (GetMode() != 1)
            ui.Disable("Not while the actual playback is shown");
        else if (!marked())
            ui.Disable("Nothing is marked");
        else
            ui.Enable(true);
    };
    auto canPaste = [this](CCmdUI& ui) {
        CMidiClipboard* clipboard = GetClipboard();
        if (GetMode() != 1)
            ui.Disable("Not while the actual playback is shown");
        else if (clipboard == nullptr || clipboard->IsEmpty())
            ui.Disable("Nothing has been copied");
        else
            ui.Enable(true);
    };
    // Copying changes nothing, so it needs marks but not the written view.
    AddCommand(
        kCommandCopy, [this] { OnCopy(); },
        [marked](CCmdUI& ui) {
            if (marked())
                ui.Enable(true);
            else
                ui.Disable("Nothing is marked");
        });
    AddCommand(
        kCommandCut, [this] { OnCut(); }, editMarked);
    AddCommand(
        kCommandDelete, [this] { OnDelete(); }, editMarked);
    AddCommand(
        kCommandPaste, [this] { OnPaste(); }, canPaste);
    AddCommand(
        kCommandPasteSpecial, [this] { OnPasteSpecial(); }, canPaste);
    AddCommand(kCommandSelectAll, [this] { OnSelectAll(); });
    // Unlike the note edits this has no test of the view mode, which matches OnDeleteTrack asking
    // PrepareEdit for any mode.
    AddCommand(
        kCommandDeleteTrack, [this] { OnDeleteTrack(); },
        [this](CCmdUI& ui) {
            CMidiTrack* track = FindSingleMarkedTrack();
            if (track == nullptr)
                ui.Disable("Mark one whole track first");
            else if (!m_part->CanRemoveTrack(track))
                ui.Disable("This track cannot be deleted");
            else
                ui.Enable(true);
        });
    AddCommand(
        kCommandVelocitiesDurations, [this] { OnChangeVelocitiesDurations(); }, editMarked);
    AddCommand(
        kCommandShowFirstTrack, [this] { OnShowFirstTrack(); },
        [this](CCmdUI& ui) {
            CMidi* midi = GetMidi();
            if (midi != nullptr && midi->GetFileFormat() != 0)
                ui.Enable(true);
            else
                ui.Disable("A single-track file always shows its track");
            // The check mark is set whether or not the command is enabled, so a format-0 file
            // still shows the state.
            ui.SetCheck(m_showFirstTrack ? 1 : 0);
        });
    AddCommand(kCommandNextPage, [this] { OnNextPage(); });
    AddCommand(kCommandPreviousPage, [this] { OnPreviousPage(); });
}

// Gives the transaction an edit may use, or null when there is no part, no transaction or the
// wrong view mode. It does not open an undo step; the caller does that with Begin.
COperationTransaction* CMidiOverView::PrepareEdit(bool anyMode) {
    CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    COperationTransaction* transaction = midi ? midi->GetTransaction() : nullptr;
    if (!transaction || (!anyMode && GetMode() != 1))
        return nullptr;
    // The feeder holds events of the sequence while it plays: the structure changes only after it stopped.
    midi->StopIfPlaying();
    return transaction;
}

// Completes an edit and must run between Begin and End, so that what it writes belongs to the same
// undo step. A null list means the whole part, an empty list that nothing was touched. PrepareEdit
// must have succeeded before, as m_part and its MIDI are used unchecked.
void CMidiOverView::FinishPartEdit(const std::vector<CMidiMeasure*>* touched) {
    COperationTransaction* transaction = m_part->GetMidi()->GetTransaction();
    if (m_part->GetScorePart()) {
        // With no measures to write, the two layout passes are spared as well.
        if (touched && touched->empty())
            return;
        if (touched)
            WriteMidiMeasuresToScore(*touched, transaction);
        else
            WritePartToScore(m_part, transaction);
        // The second pass settles what the first one moved.
        m_part->RelayoutScore();
        m_part->RelayoutScore();
        return;
    }
    // Without a score the list of measures plays no role: the changes are applied to the part, and
    // the instruments are reassigned under the open transaction.
    m_part->ApplyChanges(true);
    m_part->ReassignInstruments(transaction);
}

// Without a document only this view is updated. A rebuild goes to all views of the document, the
// score's included, while other hints stay among the MIDI views.
void CMidiOverView::UpdateAllMidiViews(int32_t hint) {
    CDocument* document = GetDocument();
    if (!document) {
        OnUpdate(nullptr, hint, nullptr);
        return;
    }
    // The null sender leaves no view out, so this one is rebuilt along with the others and needs
    // no call of its own.
    if (hint == kHintMidiRebuild) {
        document->UpdateAllViews(nullptr, hint, nullptr);
        return;
    }
    // Here this view is named as the sender, and it updates itself separately below.
    if (auto* scoreDocument = dynamic_cast<CQuillora4Doc*>(document))
        scoreDocument->UpdateMidiViews(this, hint, nullptr);
    OnUpdate(nullptr, hint, nullptr);
}

void CMidiOverView::OnCopy() {
    CMidiClipboard* clipboard = GetClipboard();
    if (!m_part || !clipboard)
        return;
    // The marked events are flagged before the clipboard is called, the same step CutOrDelete
    // takes.
    m_part->FlagMarkedAll(true);
    clipboard->Copy(m_part);
}

void CMidiOverView::OnCut() {
    CutOrDelete(true);
}

void CMidiOverView::OnDelete() {
    CutOrDelete(false);
}

void CMidiOverView::CutOrDelete(bool cut) {
    CMidiClipboard* clipboard = GetClipboard();
    if (!clipboard)
        return;
    // Cut and delete share one undo label. The edit may use m_part unchecked because ClipboardEdit
    // runs it only after PrepareEdit has found a part.
    ClipboardEdit(*clipboard, CMidiClipboard::kLabelCut, [&] {
        m_part->FlagMarkedAll(true);
        return cut ? clipboard->Cut(m_part) : clipboard->Delete(m_part);
    });
}

// The common frame of cut, delete and paste: the edit runs inside an undo step and reports whether
// it succeeded.
void CMidiOverView::ClipboardEdit(CMidiClipboard& clipboard, uint32_t label,
                                  const std::function<bool()>& edit) {
    COperationTransaction* transaction = PrepareEdit(false);
    if (!transaction)
        return;
    transaction->Begin(label);
    // A failed edit is rolled back and the views are left alone, so no undo step remains.
    if (!edit()) {
        transaction->Rollback();
        return;
    }
    // The clipboard knows the touched measures only after the edit, so they are fetched here and
    // not earlier.
    const std::vector<CMidiMeasure*> touched = clipboard.GetTouchedMeasures();
    FinishPartEdit(&touched);
    // The step is closed only after the score has been written, so one undo takes back the notes
    // and the notation together.
    transaction->End();
    UpdateAllMidiViews(kHintMidiRebuild);
}

void CMidiOverView::OnPaste() {
    CMidiClipboard* clipboard = GetClipboard();
    CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    if (!clipboard || !midi)
        return;
    // A plain paste is a special paste with fixed choices: one copy, mixed in at the playback
    // start (not before tick 0), beginning at the track it was copied from.
    PasteSpecialWith(1, std::max(midi->GetPlayStartTime(), 0), clipboard->GetFirstTrackIndex(),
                     CMidiClipboard::kModeMix, false, false);
}

void CMidiOverView::PasteSpecialWith(int count, int32_t tick, int track, int mode, bool merge,
                                     bool newTracks) {
    CMidiClipboard* clipboard = GetClipboard();
    if (!clipboard || clipboard->IsEmpty())
        return;
    ClipboardEdit(*clipboard, CMidiClipboard::kLabelPaste, [&] {
        return clipboard->PasteSpecial(m_part, count, std::max(tick, 0), track, mode, merge, newTracks);
    });
}

void CMidiOverView::OnPasteSpecial() {
    CMidiClipboard* clipboard = GetClipboard();
    CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    // The same conditions as for enabling the command, tested again before the dialog opens.
    if (!clipboard || clipboard->IsEmpty() || !midi || GetMode() != 1)
        return;
    // Preset: where Paste would go, onto the track the clipboard came from (the first shown one when it
    // names none).
    const int source = clipboard->GetFirstTrackIndex();
    const int track = source < 0 ? GetFirstRow() : source;
    CMidiPasteDialog dialog(m_part, this);
    dialog.SetStartTick(std::max(midi->GetPlayStartTime(), 0));
    // The preset is limited to the tracks there are: a clipboard from track index 5 pasted into a
    // part of 3 tracks presets index 2.
    if (track >= 0 && m_part->GetTrackCount() > 0)
        dialog.SetTargetTrack(m_part->GetTrack(std::min(track, m_part->GetTrackCount() - 1)));
    if (!dialog.DoModal())
        return;
    const int target = dialog.GetTargetTrackIndex();
    // Having no target track is acceptable only when new tracks are to be made; index 0 is then
    // passed on in its place.
    if (target < 0 && !dialog.IsNewTracks())
        return;
    PasteSpecialWith(int(dialog.GetRepeatCount()), dialog.GetCurrentTick(), std::max(target, 0),
                     dialog.GetPasteMode(), dialog.IsMerge(), dialog.IsNewTracks());
}

void CMidiOverView::OnSelectAll() {
    CMidi* midi = GetMidi();
    if (!m_part || !midi)
        return;
    // Marks in other parts are cleared too, so only the shown part ends up marked.
    midi->UnmarkAll(true);
    m_part->MarkAll(true);
    UpdateAllMidiViews(kHintSelectionChanged);
}

void CMidiOverView::OnDeleteTrack() {
    CMidiTrack* track = FindSingleMarkedTrack();
    if (!track || !m_part->CanRemoveTrack(track))
        return;
    // Deleting a track is allowed in the played view as well, hence any mode.
    COperationTransaction* transaction = PrepareEdit(true);
    if (!transaction)
        return;
    // No undo step is opened here; RemoveMidiTrack is handed the transaction to work with.
    track->RemoveMidiTrack(transaction);
    UpdateAllMidiViews(kHintMidiRebuild);
}

void CMidiOverView::OnChangeVelocitiesDurations() {
    if (GetMode() != 1 || !m_part || !m_part->HasMarked())
        return;
    CMidiVelocityDurationDialog dialog(this);
    if (!dialog.DoModal() || !dialog.ChangesAnything())
        return;
    ScaleMarkedNotes(int(dialog.GetVelocityPercent()), int(dialog.GetDurationPercent()));
}

void CMidiOverView::ScaleMarkedNotes(int velocityPercent, int durationPercent) {
    // 100 percent for both changes nothing, so neither playback is stopped nor an undo step made.
    if (velocityPercent == 100 && durationPercent == 100)
        return;
    // The marks are tested before PrepareEdit, since that call stops playback.
    COperationTransaction* transaction = m_part && m_part->HasMarked() ? PrepareEdit(false) : nullptr;
    if (!transaction)
        return;
    // Percentages become factors: 150 gives 1.5 and 50 gives 0.5.
    const double velocityFactor = velocityPercent / 100.0;
    const double durationFactor = durationPercent / 100.0;
    transaction->Begin(kLabelChangeVelocitiesDurations);
    if (m_part->GetScorePart()) {
        // The notes change at once, unrecorded; writing their measures into the score records the edit.
        CMidi* midi = m_part->GetMidi();
        COperationTransaction direct(midi->GetDocument(), nullptr, midi->GetIdCounter());
        // The chain heads are collected once, before the change, and serve for both searches of
        // touched measures.
        const std::vector<CMidiNote*> heads = MarkedChainHeads(*m_part, true);
        std::vector<CMidiMeasure*> touched = TouchedByChains(heads);
        ::ScaleMarkedNotes(*m_part, &direct, velocityFactor, durationFactor);
        // A doubled duration may reach into the next bar and a halved one may leave it. Joining
        // the measures from before and after has both the new and the abandoned ones rewritten.
        touched = TouchedByChains(heads, std::move(touched));
        FinishPartEdit(&touched);
    } else {
        // The leading :: picks the free function; without it the name would mean this method. A
        // false result drops the undo step.
        if (!::ScaleMarkedNotes(*m_part, transaction, velocityFactor, durationFactor)) {
            transaction->Rollback();
            return;
        }
        FinishPartEdit(nullptr);
    }
    transaction->End();
    UpdateAllMidiViews(kHintMidiRebuild);
}

void CMidiOverView::OnSnap(uint32_t id) {
    // The base handles the chosen snap first, and the grid is read from the MIDI only after that.
    // With nothing marked, or in the played view, it ends there.
    CMidiViewBase::OnSnap(id);
    if (GetMode() != 1 || !m_part || !m_part->HasMarked())
        return;
    COperationTransaction* transaction = PrepareEdit(false);
    if (!transaction)
        return;
    // The grid is kept at 1 or more, so the quantizer is not given a zero or negative step.
    const int32_t grid = std::max(m_part->GetMidi()->GetSnap(), 1);
    CMidiQuantizer quantizer;
    quantizer.SetMode(CMidiQuantizer::kModeLengthen);
    quantizer.SetMarkedOnly(true);
    // A third of the grid: 120 gives a tolerance of 40, while a grid of 2 would give 0 and is
    // raised to 1.
    quantizer.SetTolerance(std::max(grid / 3, 1));
    transaction->Begin(kLabelSnapNotes);
    if (m_part->GetScorePart()) {
        // Without a transaction the quantizer changes the notes at once; the write-back records the edit.
        const std::vector<CMidiNote*> heads = MarkedChainHeads(*m_part, true);
        // Measures are gathered before and after quantizing for the same reason as in
        // ScaleMarkedNotes: a changed length can move a chain into or out of a bar.
        std::vector<CMidiMeasure*> touched = TouchedByChains(heads);
        quantizer.QuantizePartDurations(*m_part, grid, grid);
        touched = TouchedByChains(heads, std::move(touched));
        FinishPartEdit(&touched);
    } else {
        // With no score to write back to, the quantizer records its own changes, so it needs the
        // transaction before it runs.
        quantizer.SetTransaction(transaction);
        quantizer.QuantizePartDurations(*m_part, grid, grid);
        FinishPartEdit(nullptr);
    }
    transaction->End();
    UpdateAllMidiViews(kHintMidiRebuild);
}

void CMidiOverView::OnShowFirstTrack() {
    // A format-0 file's one track is the first: it stays shown.
    CMidi* midi = GetMidi();
    if (midi && midi->GetFileFormat() == 0)
        return;
    m_showFirstTrack = !m_showFirstTrack;
    // The flag belongs to this view alone, so the other views are not updated.
    OnUpdate(nullptr, kHintMidiRebuild, nullptr);
}

void CMidiOverView::OnNextPage() {
    CMidi* midi = GetMidi();
    if (!midi)
        return;
    // Past the last (or first) part the view shows none.
    SetPart(midi->GetNextPart(m_part));
    // SetPart in this class asks for a rebuild only when it brings the first track into view; in
    // the other cases the new part's rows depend on this one.
    OnUpdate(nullptr, kHintMidiRebuild, nullptr);
}

// The counterpart of OnNextPage, with the same handling of the ends.
void CMidiOverView::OnPreviousPage() {
    CMidi* midi = GetMidi();
    if (!midi)
        return;
    // Past the last (or first) part the view shows none.
    SetPart(midi->GetPrevPart(m_part));
    OnUpdate(nullptr, kHintMidiRebuild, nullptr);
}
