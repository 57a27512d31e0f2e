#pragma once

#include <cstdint>
#include <string>

#include "score/model/SimpleMeasureChunk.h"
#include "score/model/TempoChange.h"

class IPropertiesOwner;

// A tempo word ('temp'): one of the words 1 "Lento", 2 "Largo", 3 "Adagio", 4 "Andante", 5 "Allegro",
// 6 "Allegretto", 7 "Presto", 8 "Prestissimo", 9 "a tempo", or a custom text of the user's drawn in its
// place, with a speed of its own in quarter notes per minute (0: the score's default tempo).
//
// Record body: the simple-symbol body (kind u16), beats per minute u16, custom text as an encoded string,
// the hidden flag once more u8 (read back into the hidden flag). A kind read from a file is kept as it is.
class CTempoSymbolChunk : public CSimpleMeasureChunk, public ITempoChange {
public:
    static constexpr uint32_t kTag = MakeTag("temp");
    static constexpr int32_t kFirstKind = 1;
    static constexpr int32_t kLastKind = 9;
    // Kind 9, "a tempo".
    static constexpr int32_t kKindATempo = 9;
    // The record stores the beats per minute in 16 bits.
    static constexpr int32_t kMaxBeatsPerMinute = 0xFFFF;
    // Undo label of the score-wide tempo-word change.
    static constexpr uint32_t kLabelTempoProperties = 44111;

    // The kind is kept within 1..9; the beats per minute come from the settings store's program setting for
    // the kind (the setting's default when the store is missing or lacks it); the width follows the kind.
    explicit CTempoSymbolChunk(int32_t id, int32_t kind = kFirstKind,
                               const IPropertiesOwner* settings = nullptr);

    // The program setting that keeps the beats per minute of a new word of the kind (1053..1060 for kinds 1
    // to 8, 1067 for "a tempo"), 0 outside 1..9; its registered default; the value a new word takes.
    static int32_t GetSettingId(int32_t kind);
    static int32_t GetDefaultBeatsPerMinute(int32_t kind);
    static int32_t GetBeatsPerMinuteSetting(const IPropertiesOwner* settings, int32_t kind);
    // The word drawn for the kind; empty outside 1..9.
    static const char* GetKindWord(int32_t kind);

    virtual int32_t GetBeatsPerMinute() const { return m_beatsPerMinute; }
    // Stores the value, kept within 0..0xFFFF so that a save never wraps it.
    virtual void SetBeatsPerMinute(int32_t beatsPerMinute);
    virtual bool HasUncommonName() const { return !m_uncommonName.empty(); }
    // The custom text: stored, then the width follows it (the kind's width again when it is emptied).
    void SetUncommonName(const std::string& text) override;
    std::string GetUncommonName() const override { return m_uncommonName; }
    // The custom text when there is one, else the kind's word.
    std::string GetDisplayedText() const;

    // Records the change of the beats per minute (directly without a history); opens no group.
    void SetTempoWithUndo(COperationTransaction* transaction, int32_t beatsPerMinute) override;
    // ITempoChange: the beats per minute when not 0, else the score's default tempo in quarter notes per
    // minute (120 for a word outside a score).
    int32_t GetTempo() const override;
    int32_t GetTimePosition() const override { return CSimpleMeasureChunk::GetTimePosition(); }
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t time) override;

    // The number of characters of the custom text when there is one, else the kind's width (a kind outside
    // 1..9 keeps the width it has).
    void UpdateWidth() override;
    // The kind's palette command; 16522 ("Allegro") outside 1..9.
    uint32_t GetPaletteCommandId() const override;
    // Draws the symbol at its hit record's anchor x and its position word, in the colours of its state.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Group deletion with no tool or a tempo-word tool (16518..16525, 16562), selection, properties,
    // insertion of any symbol without a tool.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // Before a deletion with a history: the beats per minute and the custom text, so that undo restores them.
    void RecordValuesForUndo(COperationTransaction* transaction) override;
    // The simple symbol's paste, then the custom text and the beats per minute on the copy.
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    int32_t m_beatsPerMinute = 0;
    std::string m_uncommonName;
};
