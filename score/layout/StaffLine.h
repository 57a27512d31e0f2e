#pragma once

#include <cstdint>
#include <vector>

#include "score/layout/OssiaRegion.h"

class CChunk;
class CChunkHitRect;
class CChunkHitRectPool;
class CChunkPlacement;
class CChunkPlacementPool;
class CMeasure;
class CMeasureChunk;
class COperationTransaction;
class COverlayMarkPool;
class CScorePainter;
class CStaff;
class CSystem;
class CSystemLine;
class ILayoutEditor;
struct tagHandleKey;
struct tagLayoutRect;
struct tagLineColumn;

// One staff of one printed system: the measures of a CStaff that pagination put on that line, with the
// vertical extent they need, its place on the page as the painter laid it out, and the lists of layout
// records through which its symbols are drawn, hit and dragged: three item lists of hit records (main, system
// and lyric items) and the list of nudge handles. The printed system creates one staff line per shown staff
// and owns it.
//
// Item lists hold indices into the score's hit-record pool, the handle list indices into its placement pool;
// a record a list holds is never handed out again before the list drops it.
class CStaffLine {
public:
    // Staff positions of the top and bottom line of an empty staff line (both the middle line).
    static constexpr int32_t kMiddleLine = 0x8004;

    // Hit records of the draw state: full strength, black (printing and previews), the Nudge-mode mark and
    // the show-hidden mark.
    static constexpr uint32_t kDrawFullStrength = 0x8;
    static constexpr uint32_t kDrawBlack = 0x80;
    static constexpr uint32_t kDrawNudge = 0x1000;
    static constexpr uint32_t kDrawShowHidden = 0x2000;

    // The pools may be null (a line that never builds items or handles).
    CStaffLine(CStaff* staff, CSystemLine* systemLine, CChunkHitRectPool* hitPool = nullptr,
               CChunkPlacementPool* handlePool = nullptr);
    // Releases every item and handle.
    ~CStaffLine();
    CStaffLine(const CStaffLine&) = delete;
    CStaffLine& operator=(const CStaffLine&) = delete;

    CStaff* GetStaff() const { return m_staff; }
    // The number of the staff it shows: its row in the part's grid, counted from 0 (-1 without a staff).
    int32_t GetStaffNumber() const;
    CSystemLine* GetSystemLine() const { return m_systemLine; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    CMeasure* GetMeasure(int i) const;
    int GetMeasureCount() const { return int(m_measures.size()); }

    // Appends a measure. The first one gives the line its spacing (at least 1), its space above and below
    // and its extent; every one stores the line's spacing as its laid-out spacing and widens the extent to
    // its own lines.
    void AddMeasure(CMeasure* measure);
    // Widens an extent of fewer than four lines to the five lines 0x8000..0x8008.
    void EnsureMinimumExtent();
    // Completes the bracket and brace start and end marks from the staves of the neighbouring staff lines
    // (null at the ends of the printed system).
    void MarkGroupEnds(const CStaff* above, const CStaff* below);

    int32_t GetSpaceAbove() const { return m_spaceAbove; }
    int32_t GetSpaceBelow() const { return m_spaceBelow; }
    void SetSpaceAbove(int32_t value) { m_spaceAbove = value; }
    void SetSpaceBelow(int32_t value) { m_spaceBelow = value; }
    int32_t GetLineSpacing() const { return m_lineSpacing; }
    int32_t GetTopLine() const { return m_topLine; }
    int32_t GetBottomLine() const { return m_bottomLine; }
    uint32_t GetGroupFlags() const { return m_groupFlags; }
    // (top line - bottom line) x line spacing / 2.
    int32_t GetStaffHeight() const;
    // Space above + staff height + space below.
    int32_t GetTotalHeight() const { return m_spaceAbove + GetStaffHeight() + m_spaceBelow; }
    bool IsOssiaStaff() const;
    bool IsTablature() const;

    // Width of the start clef the first measure shows (0 where it shows none), of the key signature measure i
    // shows (the full signature in column 0, a change where the measure starts its key, else 0) and of the
    // courtesy key signature at the line's end (a change of the next measure's key whose line-end flag is
    // set), each at this line's spacing.
    int32_t GetClefWidth() const;
    int32_t GetKeyWidth(int column) const;
    int32_t GetCourtesyKeyWidth() const;

    // ---- Place on the page (layout units of the painter's canvas)
    int32_t GetLeftX() const { return m_leftX; }
    int32_t GetRunningX() const { return m_runningX; }
    int32_t GetBottomY() const { return m_bottomY; }
    int32_t GetMiddleY() const { return m_middleY; }
    // Makes this line the painter's current one and takes its left x from the painter's x origin, its bottom
    // and middle y from the painter's staff record.
    void TakeGeometry(CScorePainter& painter);
    // The line's index on its printed system, -1 without one.
    int GetIndexInSystem() const;

    // ---- Measures along the line
    // The measure under x (canvas layout units) and x's offset in it. A point exactly on a boundary belongs
    // to no measure; with clamp, a point left of the line falls into the first measure and one right of it
    // into the last (the offset then runs past the measure's edges).
    bool MeasureAt(int32_t x, CMeasure*& measure, int32_t& offset, bool clamp) const;
    // x's offset inside the measure; false (offset untouched) when the measure is not on this line.
    bool GetXInMeasure(const CMeasure* measure, int32_t x, int32_t& offset) const;
    int GetMeasureIndex(const CMeasure* measure) const;
    // x from the line's left edge where the measure starts (the widths of the measures before it); -1 when
    // the measure is not on this line.
    int32_t GetMeasureX(const CMeasure* measure) const;
    // The next chunk of the line after `after` (null: from the start) with the tag (0: any), in the chunk's
    // own measure first and then in the following measures.
    CMeasureChunk* FindNextChunk(const CMeasureChunk* after, uint32_t tag) const;
    // The first vertical event of the line.
    CMeasureChunk* FindFirstEvent() const;
    bool HasLyrics() const;
    int GetMaxVerseCount() const;
    // The lyric baseline of the first measure (a fine position code).
    int32_t GetLyricsPosition() const;
    // The room below the bottom line that the line's lyric verses take down to the bottom of the last verse,
    // in layout units; 0 without verses, with lyrics hidden (document setting 8247) or without a
    // "Lyric" style.
    int32_t GetLyricRoom() const;
    // Widens the space below to the lyric room, so that the verses stay clear of the staff beneath.
    void MakeLyricRoom();

    // Some measure of the line has a vertical event with a chunk in the voice.
    bool UsesVoice(int voice) const;

    // ---- Edits (StaffLineEdits.cpp), recorded in the transaction; the part is laid out again afterwards
    // When the other line has as many measures, measure i hands its texts, tempo marks and tempo words to the
    // other line's measure i. This line's measure count either way.
    int32_t CopyTextsTo(COperationTransaction* transaction, CStaffLine* other);
    // In the group "Delete staff": the line's texts go to the nearest regular staff line below (above, for
    // the last staff line), the ossia lines attached right above and below are emptied, key and clef changes
    // that start in the line's measures go on to the staff's next measure after the line, the line's measures
    // are emptied and hidden, and the part's voices are numbered again.
    void DeleteStaff(COperationTransaction* transaction);
    // Format parameter 0 (space above), 1 (space below) or 2 (line spacing) of every measure of the line.
    void SetSpaceAbove(COperationTransaction* transaction, int32_t value);
    void SetSpaceBelow(COperationTransaction* transaction, int32_t value);
    void SetLineSpacing(COperationTransaction* transaction, int32_t value);
    // The editor's lyric-verse commands, asked of (given to) every measure in order; the test answers false
    // at the first measure that refuses.
    bool CanApplyToAllMeasures(int32_t value) const;
    void ApplyToAllMeasures(COperationTransaction* transaction, int32_t value);
    void ApplyToAllMeasures2(COperationTransaction* transaction, int32_t value);
    // The selected chords and rests of every measure move by steps, chords also by staves (-1 the staff
    // above, +1 the staff below).
    void ShiftSelectedNotes(COperationTransaction* transaction, int32_t steps, int32_t staves);
    // Deletes every metronome mark whose x on the line (from its left edge) lies strictly past x1 and up to
    // x2 inclusive, whichever of the two is larger. Whether any was deleted.
    bool RemoveTempoMarksBetween(COperationTransaction* transaction, int32_t x1, const ILayoutEditor* editor,
                                 int32_t x2);
    // Every measure of the line loses its chunks and is hidden.
    void DeleteMeasureContents(COperationTransaction* transaction);
    // Deletes the voice in the staff's measures from the line's first measure to its last one, or with toEnd
    // to the end of the staff.
    void ApplyToStaffRange(COperationTransaction* transaction, int voice, bool toEnd);

    // ---- Items: the hit records of the line's symbols
    const std::vector<int32_t>& GetMainItems() const { return m_mainItems; }
    const std::vector<int32_t>& GetSystemItems() const { return m_systemItems; }
    const std::vector<int32_t>& GetLyricItems() const { return m_lyricItems; }
    bool AreItemsBuilt() const { return m_itemsBuilt; }
    CChunkHitRectPool* GetHitPool() const { return m_hitPool; }
    // Appends a taken record to the list its flags name (lyric 0x10, system 0x20, else main) and sets its
    // staff line to this one.
    void AddItem(int32_t index);
    // Drops every occurrence of the index from the list that the record's flags name.
    void RemoveItem(int32_t index);
    // Releases the records of the main and system lists (unless lyricsOnly) and of the lyric list and gives
    // them back to the pool.
    void ClearItems(bool lyricsOnly);
    // Rebuilds the lists from the measures of the line: the boundary builders at the line's start and at each
    // measure's end and the content builders of every measure (only the lyric builders with lyricsOnly), then
    // sorts the main list by area so that small symbols come first, keeping the build order of equal areas.
    void BuildItems(bool lyricsOnly);
    // Sorts the main list by ascending area (each extent capped at 65535), stable.
    void SortMainItems();
    // The first record of the main list, then of the system list, that contains (x, y) (canvas layout x, a
    // staff position word), edges included, and whose chunk accepts the filter; false and null when none.
    bool HitTest(int32_t x, int32_t y, uint32_t mode, uint32_t command, uint32_t extra,
                 CChunkHitRect*& record) const;
    // Appends the chunk of every main item that accepts the filter and whose rectangle meets the selection
    // rectangle (corners as canvas layout x and device y; the rectangle test of CChunkHitRect::RectsOverlap).
    void CollectInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2, CScorePainter& painter,
                       uint32_t mode, uint32_t command, uint32_t extra, std::vector<CChunk*>& chunks) const;
    // The same, appending the hit records themselves (the placed symbols of a selection).
    void CollectInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2, CScorePainter& painter,
                       uint32_t mode, uint32_t command, uint32_t extra,
                       std::vector<CChunkHitRect*>& records) const;
    // Appends every measure whose box (its width across the line, staff steps 0 to 8) the selection
    // rectangle meets, by the same test and corner conversion as CollectInRect.
    void CollectMeasuresInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                               CScorePainter& painter, std::vector<CMeasure*>& measures) const;
    // The index of the first main item that shows the vertical event; -1 when none.
    int32_t FindEventRecord(const CChunk* event) const;
    const std::vector<tagOssiaRegion>& GetOssiaRegions() const { return m_ossiaRegions; }
    // One region per ossia piece among the main items, in list order.
    void CollectOssiaRegions();
    // Releases every main item that is no ossia piece and overlaps no region (touching an edge counts).
    void DropItemsOutsideOssia();
    // The id of the first region with left <= x <= right (x from the line's left edge), or 0.
    int32_t GetOssiaAt(int32_t x) const;

    // ---- Nudge handles
    const std::vector<int32_t>& GetHandles() const { return m_handles; }
    bool AreHandlesBuilt() const { return m_handlesBuilt; }
    CChunkPlacementPool* GetHandlePool() const { return m_handlePool; }
    // Clears the handles, lets the chunk of every main and system item build its handles and adds the lyric
    // baseline handle when the line has lyrics; every handle then names this line.
    void BuildHandles();
    void ClearHandles();
    void RemoveHandle(int32_t index);
    // The first handle (build order) drawn less than 4 pixels from the device point in both directions.
    CChunkPlacement* FindHandleAt(int32_t deviceX, int32_t deviceY) const;
    CChunkPlacement* FindHandleByKey(const tagHandleKey& key) const;
    // Moves every handle of the point number whose chunk is selected for editing by (dx, dy). Each handle is
    // found again by its key before it moves, since a move may rebuild the handle list.
    void DragSelectedHandles(COperationTransaction* transaction, int32_t dx, int32_t dy, int32_t point);
    void DrawHandles(CScorePainter& painter) const;

    // ---- Drawing
    // The draw state the line's symbols are drawn with for the editor (null: printing).
    uint32_t GetDrawFlags(const CScorePainter& painter, const ILayoutEditor* editor) const;
    // Draws the staff of every measure, each as wide as its column, from the line's x origin, after taking
    // the geometry and building the items when they are not built; the painter's current staff line becomes
    // this one. With an editor in Nudge mode whose current staff line this is, the handles are built and
    // their links drawn.
    void Draw(CScorePainter& painter, const ILayoutEditor* editor = nullptr);
    // Draws the main items (those the clip misses draw nothing).
    void DrawItems(CScorePainter& painter, const ILayoutEditor* editor, const tagLayoutRect* clip) const;
    // Draws the system items, full strength with a clip and black without.
    void DrawSystemItems(CScorePainter& painter, const tagLayoutRect* clip) const;
    void DrawLyrics(CScorePainter& painter) const;

    // ---- Tempo and velocity overlays (StaffLineOverlays.cpp)
    // The score's pools the overlay marks come from (null: the line keeps no overlay marks).
    void SetOverlayPools(COverlayMarkPool* velocityPool, COverlayMarkPool* tempoPool);
    COverlayMarkPool* GetVelocityMarkPool() const { return m_velocityPool; }
    COverlayMarkPool* GetTempoMarkPool() const { return m_tempoPool; }
    // One velocity mark per main item that is a vertical event with notes, in main-item order.
    const std::vector<int32_t>& GetVelocityMarks() const { return m_velocityMarks; }
    bool AreVelocityMarksBuilt() const { return m_velocityBuilt; }
    // The tempo marks, by ascending left x.
    const std::vector<int32_t>& GetTempoMarks() const { return m_tempoMarks; }
    bool AreTempoMarksBuilt() const { return m_tempoBuilt; }
    void BuildVelocityMarks();
    void ClearVelocityMarks();
    // A green bar per chord column, as high as its notes' average velocity (inside a crescendo or hairpin,
    // the wedge's ramp for the events that keep the default velocity 85). Nothing on an ossia staff.
    void DrawVelocityOverlay(CScorePainter& painter);
    // Sets the velocity of every event whose mark lies between x1 and x2 (from the line's left edge) to the
    // height of the segment from (x1, y1) to (x2, y2) there (fine position codes); stored velocities are
    // 1..127. Whether anything changed; a segment with x1 = x2 changes nothing.
    bool SetVelocitiesAlongLine(COperationTransaction* transaction, int32_t x1, int32_t y1, int32_t x2,
                                int32_t y2);
    // The steps of the tempo graph: every tempo mark and tempo word of the printed system (moved onto this
    // line by time) and a ramp of eleven steps and a return step for every accelerando or ritardando.
    void BuildTempoMarks();
    void ClearTempoMarks();
    // The orange step graph of the tempo from the first system's tempo across the line to the end of its
    // columns (less their end insets). Nothing on an ossia staff.
    void DrawTempoGraph(CScorePainter& painter, const std::vector<tagLineColumn>& columns,
                        const CSystem* firstSystem);

private:
    CStaff* m_staff;
    CSystemLine* m_systemLine;
    std::vector<CMeasure*> m_measures;
    int32_t m_spaceAbove = 0;
    int32_t m_spaceBelow = 0;
    int32_t m_lineSpacing = 0;
    int32_t m_topLine = kMiddleLine;
    int32_t m_bottomLine = kMiddleLine;
    uint32_t m_groupFlags = 0;
    CChunkHitRectPool* m_hitPool;
    CChunkPlacementPool* m_handlePool;
    int32_t m_leftX = 0;
    int32_t m_bottomY = 0;
    int32_t m_runningX = 0;
    int32_t m_middleY = 0;
    std::vector<tagOssiaRegion> m_ossiaRegions;
    std::vector<int32_t> m_mainItems;
    std::vector<int32_t> m_systemItems;
    std::vector<int32_t> m_lyricItems;
    std::vector<int32_t> m_handles;
    bool m_itemsBuilt = false;
    COverlayMarkPool* m_velocityPool = nullptr;
    COverlayMarkPool* m_tempoPool = nullptr;
    std::vector<int32_t> m_velocityMarks;
    std::vector<int32_t> m_tempoMarks;
    bool m_velocityBuilt = false;
    bool m_tempoBuilt = false;
    // The systems of the last accelerando that made a ramp during one build (-1 after clearing).
    int32_t m_lastAccelStartSystem = -1;
    int32_t m_lastAccelEndSystem = -1;
    bool m_handlesBuilt = false;

    std::vector<int32_t>* ListForFlags(int32_t flags);
    void ReleaseList(std::vector<int32_t>& list);
};
