/*
 * Places a styled text in a measure and handles its editing, pasting, measuring and drawing.
 * Edits, style changes included, replace the whole text through SetTextWithUndo. MeasureText or
 * SetMeasuredSize supplies the size from which BuildHitRects makes the hit record, and Draw takes
 * its x from such a record. Pasting creates a default text through CreateText and then gives it
 * the text and height of the source, with the style index translated when the paste goes between
 * scores.
 */
#include "score/model/TextChunk.h"

#include <algorithm>
#include <memory>

#include "platform/Arithmetic.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/PasteOptions.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OpTextChangeData.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Step 16 of the own staff.
constexpr int32_t kDefaultPitch = 0x8801000;
// A staff step in the position word, against which the height is scaled by the unit.
constexpr int64_t kStepWord = 512;
// Tool-mode bits of the palette manager and the extra bit that makes a symbol match any tool.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kExtraMatchAll = 0x1;

// Creates the symbol with the id at the position, recorded when the transaction keeps a history.
CTextChunk* CreateText(COperationTransaction* transaction, CMeasure* measure, int32_t id, int32_t position) {
    if (IsRecording(transaction)) {
        transaction->Begin(CTextChunk::kLabelChangeText);
        transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, CTextChunk::kTag, id, position, 0));
        transaction->End();
    } else
        CreateMeasureChunk(CTextChunk::kTag, id, measure, position, 0);
    return dynamic_cast<CTextChunk*>(measure->FindChunkById(id));
}
} // namespace

CTextChunk::CTextChunk(int32_t id) : CMeasureSimplePosChunk(kTag, id, kDefaultPitch) {}

// Opens its own group even when called inside another one, as deletion and pasting do, so every
// Begin here needs its End.
void CTextChunk::SetTextWithUndo(COperationTransaction* transaction, const CTextData& text) {
    if (!IsRecording(transaction)) {
        m_text = text;
        return;
    }
    transaction->Begin(kLabelChangeText);
    transaction->Add(std::make_unique<COpTextChangeData>(this, text));
    transaction->End();
}

void CTextChunk::SetStyleWithUndo(COperationTransaction* transaction, int32_t style) {
    // Leaves early so that choosing the style already in use adds no step to the history.
    if (style == m_text.GetStyle())
        return;
    // The change is made on a copy, so m_text still holds the old text when the operation is
    // created.
    CTextData text = m_text;
    text.SetStyle(style);
    SetTextWithUndo(transaction, text);
}

// Acts only on a text that uses the given style and moves it to style 0: asked to reset style 2, a
// text in style 3 stays as it is.
void CTextChunk::ResetStyleWithUndo(COperationTransaction* transaction, int32_t style) {
    if (style != m_text.GetStyle())
        return;
    CTextData text = m_text;
    text.SetStyle(0);
    SetTextWithUndo(transaction, text);
}

// Values are stored as given; BuildHitRects is where negative ones are cut to 0.
void CTextChunk::SetMeasuredSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
}

// The size is a snapshot. Setting a text without a history leaves it unchanged, so measure again
// after a change of text or style and before building hit records. The fixed zoom makes the result
// independent of the view's zoom.
void CTextChunk::MeasureText(ITextMeasurer& measurer, const CETextStyleMgr* styles) {
    constexpr double kLayoutZoom = 100.0;
    CTextDataDrawer drawer(measurer, m_text, styles, kLayoutZoom, false);
    SetMeasuredSize(drawer.GetMaxLineWidth(), drawer.GetHeight());
}

bool CTextChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    if (!item || m_editing)
        return false;
    const CETextStyleMgr* styles = painter.GetTextStyles();
    // The style index may have no entry in this score's list, so it is checked before GetAt uses
    // it below.
    if (!styles || !styles->IsValidIndex(m_text.GetStyle()))
        return false;
    // All early returns come before this point, so each push of colours meets its pop.
    painter.PushChunkColors(flags | SymbolState::ExplicitColour, -1, styles->GetAt(m_text.GetStyle()).colour);
    painter.DrawText(item->GetX1(), GetPitch(), m_text);
    painter.PopChunkColors(1);
    return true;
}

void CTextChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                               std::vector<int32_t>& hitRects) {
    // The unit divides the height below, so 0 has to be turned away; this also happens before a
    // record is allocated.
    if (sizeUnit <= 0)
        return;
    const int64_t x = int64_t(GetX()) + xOffset;
    const int64_t word = GetPitch();
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    const int64_t width = std::max(m_width, 0);
    const int64_t height = std::max(m_height, 0);
    // The box hangs down from the position word: height 40 at unit 8 reaches 40 × 512 / 8 = 2560
    // below it. A text with size 0 still gets a record, only without extent.
    record->Set(this, ClampToInt32(x), ClampToInt32(word - height * kStepWord / sizeUnit),
                ClampToInt32(x + width), ClampToInt32(word), ClampToInt32(x));
    hitRects.push_back(index);
}

bool CTextChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (!GetMeasure())
        return false;
    if (!IsRecording(transaction))
        return CMeasureSimplePosChunk::DeleteWithUndo(transaction, flag);
    // The text has to be recorded ahead of the deletion: undo works backwards, so the symbol is
    // inserted again first and then receives its text.
    transaction->Begin(kLabelDeleteText);
    // The insertion that undoes the deletion makes an empty symbol; this gives it back its text.
    SetTextWithUndo(transaction, m_text);
    const bool deleted = CMeasureSimplePosChunk::DeleteWithUndo(transaction, flag);
    transaction->End();
    return deleted;
}

bool CTextChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                uint32_t extra) const {
    (void)area;
    if (extra & kExtraMatchAll)
        return true;
    // In insertion mode the text tool matches existing texts, while other tools don't match
    // through this test.
    if ((mode & kModeInsert) && command == kCommandText)
        return true;
    if (mode & kModeSelect)
        return true;
    // Group deletion takes a text when no tool or the text tool is chosen, and passes over it for
    // another symbol's tool.
    return (mode & kModeDeleteGroup) && (command == kCommandText || command == 0);
}

void CTextChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t,
                           int32_t positionOffset) {
    tagPasteOptions* options = pasteMap.GetOptions();
    if (!options) {
        PasteCopyWithStyles(target, transaction, pasteMap, positionOffset, nullptr);
        return;
    }
    // A paste between scores: the style index is the destination's, and the paste learns that it is used.
    tagTextStyleContext context;
    // Only this text's own style is looked up. If the map sends 3 to 7, the copy gets 7 and 7 is
    // reported as used; with no entry the index stays 3 and 3 is reported.
    const auto found = options->textStyleMap.find(m_text.GetStyle());
    if (found != options->textStyleMap.end())
        context.translation.emplace(found->first, found->second);
    // Styles are reported only when a copy was made, so a failed paste marks none as used.
    if (PasteCopyWithStyles(target, transaction, pasteMap, positionOffset, &context)) {
        for (const int32_t style : context.usedStyles)
            options->usedTextStyles[style] = style;
    }
}

CTextChunk* CTextChunk::PasteCopyWithStyles(CMeasure* target, COperationTransaction* transaction,
                                            PasteMap& pasteMap, int32_t positionOffset,
                                            tagTextStyleContext* context) {
    if (!target || !transaction)
        return nullptr;
    // The id comes from the transaction, so one is needed even when no history is kept.
    const int32_t id = transaction->NewObjectId();
    // One group for the copy and its values when the caller has none open.
    transaction->Begin(kLabelChangeText);
    CTextChunk* copy =
        CreateText(transaction, target, id, ClampToInt32(int64_t(GetPosition()) + positionOffset));
    // The group is already open, so this exit has to close it too.
    if (!copy) {
        transaction->End();
        return nullptr;
    }
    // Ties the source's id to the copy, so that the paste can find the new symbol from the old
    // one.
    pasteMap.Associate(GetId(), copy);
    // The copy always takes the text; its style index is the target's where the context translates it.
    CTextData text = m_text;
    if (context) {
        auto found = context->translation.find(text.GetStyle());
        if (found != context->translation.end())
            text.SetStyle(found->second);
        // Runs after the translation, so the list holds the destination's indices. The search
        // keeps an index from being listed twice when one context serves several texts.
        std::vector<int32_t>& used = context->usedStyles;
        if (std::find(used.begin(), used.end(), text.GetStyle()) == used.end())
            used.push_back(text.GetStyle());
    }
    copy->SetTextWithUndo(transaction, text);
    // CreateText knows nothing of the source's height and leaves the copy at the default, so the
    // position word is carried over here.
    copy->SetPitchWithUndo(transaction, GetPitch());
    transaction->End();
    return copy;
}

// The measured size is not part of the record; a loaded text needs measuring before its hit record
// can have the right extent.
void CTextChunk::Read(CZudReader& reader) {
    CMeasureSimplePosChunk::Read(reader);
    m_text.Read(reader);
}

// Mirrors Read: the positioned symbol's fields first, then the text.
void CTextChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureSimplePosChunk::WriteBody(writer, selectionOnly);
    m_text.Write(writer);
}

// The new symbol is empty and at the default height; the caller fills it in, for example through
// SetTextWithUndo.
CTextChunk* InsertTextChunk(COperationTransaction* transaction, CMeasure* measure, int32_t position) {
    if (!transaction || !measure)
        return nullptr;
    return CreateText(transaction, measure, transaction->NewObjectId(), position);
}
