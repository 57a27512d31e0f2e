#pragma once

#include <functional>
#include <vector>

#include "ui/midi/MidiViewBase.h"

class CMidiClipboard;
class CMidiMeasure;
class CMidiTrack;
class COperationTransaction;

// The track overview: one row per track of the shown part (the track's name in the header column), each row
// cut into the bars of the part's systems, every note a bar whose height follows its key within the track's
// key range. The working view of the MIDI editor: marking, copy, cut, paste, delete, snapping, scaling,
// deleting a track and paging from part to part.
class CMidiOverView : public CMidiViewBase {
public:
    explicit CMidiOverView(QWidget* parent = nullptr);
    ~CMidiOverView() override;

    // How keys map to row units in a row: row units per semitone and the displayed key range.
    struct SPitchScale {
        double scale = 0;
        int32_t low = 0;
        int32_t high = 0;
    };

    int32_t GetFirstRow() const override { return m_showFirstTrack ? 0 : 1; }
    int32_t GetRowEnd() const override;
    int32_t GetDefaultRowHeight() const override { return 128; }
    int32_t GetRowHeight(int32_t /*row*/) const override { return 256; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* system, int32_t row) const override;
    std::string GetItemTip(const CMidiRect* rect) const override;
    void FillMeasureRect(CMidiMeasureRect* cell, CMidiMeasure* measure, int32_t row) override;
    void RebuildLayout() override;
    void DrawRowHeader(IDrawContext& dc, int32_t top, int32_t bottom, int32_t row) override;
    void MarkInRect(const DcRect& clientRect) override;
    void OnUpdate(CView* sender, intptr_t hint, void* data) override;
    void SetPart(CMidiPart* part) override;
    void OnSnap(uint32_t id) override;
    void OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;

    const std::vector<SPitchScale>& GetPitchScales() const { return m_pitchScales; }
    bool GetShowFirstTrack() const { return m_showFirstTrack; }
    // The track of the part under a client point in the header column; null when none.
    CMidiTrack* TrackAt(QPoint client) const;
    // The one marked track among the shown rows; null when none or more than one is marked.
    CMidiTrack* FindSingleMarkedTrack() const;
    // The MIDI clipboard the commands use: the one given here, else the application's (null without either).
    void SetClipboard(CMidiClipboard* clipboard) { m_clipboard = clipboard; }
    CMidiClipboard* GetClipboard() const;

    // Commands.
    void OnCopy();
    void OnCut();
    void OnDelete();
    void OnPaste();
    void OnPasteSpecial();
    void OnSelectAll();
    void OnDeleteTrack();
    void OnChangeVelocitiesDurations();
    void OnShowFirstTrack();
    void OnNextPage();
    void OnPreviousPage();

    // What the dialogs of Paste Special and Change velocities/durations hand over, applied as those
    // commands do after OK. Paste Special: the clipboard's special paste count times at the tick onto the
    // track number, placed by mode (0 mix, 1 replace, 2 insert), merged into one track and/or into new
    // tracks. Scaling: percentages of the marked notes' velocities and durations (100 and 100 change
    // nothing).
    void PasteSpecialWith(int count, int32_t tick, int track, int mode, bool merge, bool newTracks);
    void ScaleMarkedNotes(int velocityPercent, int durationPercent);

protected:
    void OnLButtonUp(uint32_t flags, QPoint point) override;
    void OnLButtonDblClk(uint32_t flags, QPoint point) override;
    void OnRButtonUp(uint32_t flags, QPoint point) override;
    void showEvent(QShowEvent* event) override;

private:
    void AddOverViewCommands();
    // Cut (or delete) the part's marked content as one undo group; the score follows a linked part.
    void CutOrDelete(bool cut);
    // After an edit of the part: a linked part carries the touched measures into the score (all of its
    // tracks when touched is null) and lays the score out again; another part applies its changes.
    void FinishPartEdit(const std::vector<CMidiMeasure*>* touched);
    // One clipboard edit of the part as one undo group: rolled back when it fails, else the score or the part
    // follows and the views rebuild.
    void ClipboardEdit(CMidiClipboard& clipboard, uint32_t label, const std::function<bool()>& edit);
    // The sequence's transaction when an edit of the shown part may run (in mode 1, or in any mode with
    // anyMode), after playback of the sequence has stopped; null when it may not.
    COperationTransaction* PrepareEdit(bool anyMode);
    // Code 0 goes to every view of the document (the score follows edits); other codes to its MIDI views.
    void UpdateAllMidiViews(int32_t hint);

    std::vector<SPitchScale> m_pitchScales;
    int32_t m_thinBarMargin = 3;
    bool m_showFirstTrack = false;
    bool m_created = false;
    CMidiClipboard* m_clipboard = nullptr;
};
