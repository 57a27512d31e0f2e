#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "score/model/MeasureSimplePosChunk.h"
#include "score/model/TextData.h"

class CETextStyleMgr;
class ITextMeasurer;

// How a paste between scores carries text styles: the source style index → the target index, and the target
// indices the pasted symbols use.
struct tagTextStyleContext {
    std::map<int32_t, int32_t> translation;
    std::vector<int32_t> usedStyles;
};

// Free text placed in a measure ('text'): lines in one of the score's text styles, a positioned symbol whose
// position word is the top edge of the text. Its measured width and height (layout units, −1 until measured)
// give its hit box; a symbol under in-place editing is not drawn.
//
// Record body: the positioned-symbol body, then the text data.
class CTextChunk : public CMeasureSimplePosChunk {
public:
    static constexpr uint32_t kTag = MakeTag("text");
    // Palette command "Text".
    static constexpr uint32_t kCommandText = 16529;
    // Undo labels "Change text" and "Delete text".
    static constexpr uint32_t kLabelChangeText = 44126;
    static constexpr uint32_t kLabelDeleteText = 44127;

    // One empty line in style 0, at step 16 of the own staff.
    explicit CTextChunk(int32_t id);

    CTextData GetTextData() const { return m_text; }
    // Stores the text directly (no undo).
    void SetTextData(const CTextData& text) { m_text = text; }
    // In the group "Change text": records the new text (directly without a history).
    void SetTextWithUndo(COperationTransaction* transaction, const CTextData& text);
    // The text with another style index; nothing when it is the current one.
    void SetStyleWithUndo(COperationTransaction* transaction, int32_t style);
    // When the text uses the style (being removed from the table), it takes style 0.
    void ResetStyleWithUndo(COperationTransaction* transaction, int32_t style);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The size the layout measured (layout units).
    void SetMeasuredSize(int32_t width, int32_t height);
    // Measures the text in the score's text styles at zoom 100 (layout units) and keeps its width (the widest
    // line) and height (the lines times the style's line height). Draws nothing.
    void MeasureText(ITextMeasurer& measurer, const CETextStyleMgr* styles);
    bool IsEditing() const { return m_editing; }
    void SetEditing(bool editing) { m_editing = editing; }

    // From x (the position's x on the line plus the offset) to x + width, from the position word down to
    // word − height × 512 / unit; no box while the unit is not positive.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The lines from the hit box's left x down from the position word, in the style's colour; nothing while
    // the text is being edited or when its style index lies outside the painter's table.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // In the group "Delete text": the current text first, so that undo gives it back, then the positioned
    // symbol's deletion.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    uint32_t GetPaletteCommandId() const override { return kCommandText; }
    // The text tool in Insert mode and group deletion (or no tool there), selection; not properties.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    // The paste between scores: the copy's style index translated through the context, and entered in its
    // used styles. The copy, or null.
    CTextChunk* PasteCopyWithStyles(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                    int32_t positionOffset, tagTextStyleContext* context);

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    CTextData m_text;
    int32_t m_width = -1;
    int32_t m_height = -1;
    bool m_editing = false;
};

// Records the insertion of a text symbol with a new id at the position (created directly without a history)
// and returns it; null without a transaction or a measure.
CTextChunk* InsertTextChunk(COperationTransaction* transaction, CMeasure* measure, int32_t position);
