#pragma once

#include <vector>

#include "ui/midi/MidiViewBase.h"

class CMidiTrack;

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

    const std::vector<SPitchScale>& GetPitchScales() const { return m_pitchScales; }
    bool GetShowFirstTrack() const { return m_showFirstTrack; }
    // The track of the part under a client point in the header column; null when none.
    CMidiTrack* TrackAt(QPoint client) const;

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

protected:
    void OnLButtonUp(uint32_t flags, QPoint point) override;
    void OnLButtonDblClk(uint32_t flags, QPoint point) override;
    void OnRButtonUp(uint32_t flags, QPoint point) override;
    void showEvent(QShowEvent* event) override;

private:
    void AddOverViewCommands();
    // Cut (or delete) the part's marked content as one undo group; the score follows a linked part.
    void CutOrDelete(bool cut);
    // After a clipboard edit of the part: the score follows a linked part, else the part applies its changes.
    void FinishPartEdit();

    std::vector<SPitchScale> m_pitchScales;
    int32_t m_thinBarMargin = 3;
    bool m_showFirstTrack = false;
};
