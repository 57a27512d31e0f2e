#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CChunkHitRect;
class CMeasure;
class CPaletteManager;
class CScoreEditor;
class CScoreObject;
class CSelectionRect;
class CSystemManager;

// What the user has selected in a score view: the placed symbols (hit records of the staff lines) inside a
// rubber-band rectangle, the score objects behind them, and the measures of a measure selection. The lists
// hold pointers into the current layout and model; they are valid until the layout changes, so the editor
// rebuilds the selection from the objects' selected flags before each repaint.
class CScoreSelection {
public:
    enum Kind : int32_t { KindNew = 0, KindSymbols = 1, KindMeasures = 2 };

    CScoreSelection() = default;

    // ---- Contents
    Kind GetKind() const { return m_kind; }
    void SetKind(Kind kind) { m_kind = kind; }
    const std::vector<CChunkHitRect*>& GetPlacedChunks() const { return m_placed; }
    const std::vector<CScoreObject*>& GetObjects() const { return m_objects; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    void AddPlacedChunk(CChunkHitRect* record);
    void AddObject(CScoreObject* object);
    void AddMeasure(CMeasure* measure);
    // Empties the three lists.
    void Clear();
    void ClearPlacedChunks();
    void ClearObjects();
    bool IsEmpty() const;
    bool ContainsPlacedChunk(const CChunkHitRect* record) const;
    bool ContainsMeasure(const CMeasure* measure) const;

    // ---- The rectangle it was taken from (canvas pixels: anchor corner, moving corner)
    // Stores the band and, when it is not null, copies its two corners; null keeps the corners.
    CSelectionRect* SetRubberBand(CSelectionRect* band);
    CSelectionRect* GetRubberBand() const { return m_band; }
    int32_t GetLeft() const { return m_left; }
    int32_t GetTop() const { return m_top; }
    int32_t GetRight() const { return m_right; }
    int32_t GetBottom() const { return m_bottom; }
    void SetRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // ---- Operations
    // Replaces the objects by the chunks of the placed symbols that accept the palette's mode and tool.
    void FilterByTool(const CPaletteManager& palette);
    // -2 without objects, the common voice when all agree, -1 when they differ.
    int32_t GetCommonVoice() const;
    // Widens the measures to the block of staves x systems they span, each with its highlight flag; the
    // smallest staff index, -1 when there were no measures.
    int32_t WidenToMeasureRectangle(CSystemManager& grid);
    // The placed symbols and measures of this selection that are not in the other (objects not copied).
    std::unique_ptr<CScoreSelection> Difference(const CScoreSelection& other) const;
    // The measures become the distinct measures of the duration symbols and chords among the objects; none
    // found keeps the previous measures.
    void CollectMeasuresOfObjects();

    // ---- Queries
    // The listed measure of the lowest staff index (of that staff only when staff >= 0), then of the lowest
    // system index; null when none qualifies.
    CMeasure* GetFirstMeasure(int32_t staff) const;
    // Smallest and largest measure numbers: 0x7fffffff and -1 for no measures.
    int32_t GetFirstMeasureNumber() const;
    int32_t GetLastMeasureNumber() const;
    // Smallest and largest system indices of the measures: -1 for no measures.
    int32_t GetFirstSystemIndex() const;
    int32_t GetLastSystemIndex() const;
    // Applies the selection: every object selected, every measure marked selected.
    void SelectAll() const;
    // Highlights (or un-highlights) every placed symbol and measure through the editor.
    void HighlightAll(CScoreEditor& editor, bool on) const;

private:
    Kind m_kind = KindNew;
    std::vector<CChunkHitRect*> m_placed;
    std::vector<CScoreObject*> m_objects;
    std::vector<CMeasure*> m_measures;
    CSelectionRect* m_band = nullptr;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
};
