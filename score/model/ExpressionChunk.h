#pragma once

#include <cstdint>
#include <string>

#include "score/model/SimpleMeasureChunk.h"

// An expression ('expr'): a text of the user's at a position of a measure, as wide as its text has
// characters. The text is also the symbol's custom text (SetUncommonName, GetUncommonName). It has no kind;
// its record carries 0 in the kind field, which reading ignores, then the text as an encoded string.
class CExpressionChunk : public CSimpleMeasureChunk {
public:
    static constexpr uint32_t kTag = MakeTag("expr");
    // Palette command "Expression".
    static constexpr uint32_t kCommandExpression = 16563;
    // Undo label of deleting an expression.
    static constexpr uint32_t kLabelDeleteExpression = 44191;

    explicit CExpressionChunk(int32_t id);

    const std::string& GetText() const { return m_text; }
    // Stores the text; the width follows only on the next UpdateWidth.
    void SetUncommonName(const std::string& text) override { m_text = text; }
    std::string GetUncommonName() const override { return m_text; }

    // The number of characters of the text.
    void UpdateWidth() override;
    uint32_t GetPaletteCommandId() const override { return kCommandExpression; }
    // Draws the symbol at its hit record's anchor x and its position word, in the colours of its state.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Group deletion with no tool or the expression tool, selection, properties, insertion with the
    // expression tool or of any symbol without a tool.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // In the group "Delete expression": the text emptied (undo brings it back), then the simple symbol's
    // deletion.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // The simple symbol's paste, then the text on the copy.
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

protected:
    bool ReadsKind() const override { return false; }

private:
    std::string m_text;
};

// Inserts an empty expression at the position with a new id from the transaction (recorded when the
// transaction keeps a history, else created directly); the expression, or null.
CExpressionChunk* InsertExpression(COperationTransaction* transaction, CMeasure* measure, int32_t position);
