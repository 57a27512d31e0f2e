#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "score/model/DrumKitTable.h"
#include "ui/instruments/drums/DrumField.h"

// What the percussion grid shows and does, without a window: the fields of the 47 drum sounds (notes 35 to
// 81) and of the 25 staff positions of the shown kit, the staff picture, the links, and the mouse rules that
// link, unlink and sound. The widget (CDrumStatic) paints what this computes and feeds it the mouse.
class CDrumStaticModel {
public:
    static constexpr int32_t kWidth = 460, kHeight = 400;
    static constexpr int32_t kLeft = 162, kTop = 12, kRight = 297, kBottom = 388;
    static constexpr int32_t kFirstNote = 35, kLastNote = 81;
    static constexpr int32_t kNoteCount = kLastNote - kFirstNote + 1; // 47
    static constexpr int32_t kPositionCount = CDrumKitTable::kEntryCount;
    // The instrument set whose names label the notes ("General Midi Drums").
    static constexpr int kDrumNameSet = 7;

    // What a mouse event asks of the widget.
    struct SResult {
        bool redraw = false;
        // A link changed (or a right click on a position): the parent is told.
        bool notify = false;
    };

    // Every grid shares one preview instrument (percussion, program 0), made by the first and deleted with
    // the last.
    CDrumStaticModel();
    ~CDrumStaticModel();
    CDrumStaticModel(const CDrumStaticModel&) = delete;
    CDrumStaticModel& operator=(const CDrumStaticModel&) = delete;

    // Takes the table and the shown kit (1..5), loads the note names, clears the drag state and builds the
    // fields.
    bool Init(const CDrumKitTable& table, int kit);
    // Rebuilds the fields of the shown kit from the table.
    void BuildFields();
    // Copies kit index 0..4 of the table into the current kit and the position fields.
    void LoadKit(const CDrumKitTable& table, int kitIndex);

    int GetKit() const { return m_kit; }
    const CDrumKitTable& GetTable() const { return m_table; }
    const CDrumKitTable::Kit& GetCurrentKit() const { return m_currentKit; }
    const std::vector<CDrumField>& GetNoteFields() const { return m_noteFields; }
    const std::vector<CDrumField>& GetPositionFields() const { return m_positionFields; }
    const std::string& GetNoteName(int note) const;
    // The field of a note (35..81) or a position (0..24); null outside.
    const CDrumField* FindNoteField(int note) const;
    const CDrumField* FindPositionField(int position) const;
    // The field under a point: null when none.
    const CDrumField* HitTest(int32_t x, int32_t y) const;

    // The staff picture's parts (rectangles left, top, right, bottom; right and bottom exclusive).
    struct SRect {
        int32_t left, top, right, bottom;
        bool operator==(const SRect&) const = default;
    };
    // The number of lines drawn (the kit, but 3 for the 2-line kit).
    int DrawnLineCount() const { return m_kit == 2 ? 3 : m_kit; }
    SRect ClefBox() const;
    std::vector<SRect> GuideColumns() const;
    std::vector<SRect> StaffLines() const;
    std::vector<SRect> LedgerLines() const;
    // The two ends of a link from a position field to its note's field: the position's end nearer to the
    // note's link point.
    struct SLine {
        int32_t x1, y1, x2, y2;
        bool operator==(const SLine&) const = default;
    };
    static SLine FindLinkPoints(const CDrumField& position, const CDrumField& note);
    // The links to draw: one per position holding a note, except the one joining the drag source and target.
    std::vector<SLine> Links() const;
    // Names are drawn right-aligned when the field's link point lies right of its centre.
    static bool IsRightAligned(const CDrumField& field) { return field.x1 > (field.left + field.right) / 2; }

    // Mouse input (grid pixels).
    SResult LButtonDown(int32_t x, int32_t y, bool shift);
    SResult MouseMove(int32_t x, int32_t y, bool leftButton, bool shift);
    SResult LButtonUp();
    SResult RButtonDown(int32_t x, int32_t y);
    SResult KillFocus();

    bool IsDragging() const { return m_dragging; }
    const std::optional<CDrumField>& GetDragSource() const { return m_dragSource; }
    const std::optional<CDrumField>& GetDropTarget() const { return m_dropTarget; }
    // The field is the drag source or the drop target: drawn in the highlight colour.
    bool IsHighlighted(const CDrumField& field) const;
    int32_t GetSoundingNote() const { return m_soundingNote; }

private:
    void SoundNoteAt(int32_t x, int32_t y);
    void StopSounding();
    bool SameField(const std::optional<CDrumField>& a, const std::optional<CDrumField>& b) const;

    CDrumKitTable m_table;
    int m_kit = 5;
    CDrumKitTable::Kit m_currentKit{};
    std::vector<CDrumField> m_noteFields;
    std::vector<CDrumField> m_positionFields;
    std::array<std::string, kNoteCount> m_noteNames;
    std::optional<CDrumField> m_dragSource;
    std::optional<CDrumField> m_dropTarget;
    bool m_dragging = false;
    int32_t m_soundingNote = 0;
};
