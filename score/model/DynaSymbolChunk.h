#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/model/SimpleMeasureChunk.h"

class CMeasure;
class CVerticalEventChunk;
class IPropertiesOwner;

// A dynamics mark ('dyns'): one of the dynamics kinds 0..15 (3 "ppp" ... 10 "fff", 11 "sf", 12 "sfz",
// 13 "pppp", 14 "ffff", 15 "fp"; 0..2 draw nothing), or a custom text of the user's drawn in its place. Its
// playback volume is a percentage that scales the velocity of every note it governs.
//
// The mark knows who links to it, so that its destruction leaves no link behind: the measures that start
// under it and those that end under it (their start and end dynamics, each list sorted by the index of the
// measure's system) and the vertical events it governs. The links are set by the measures' and the staff's
// dynamics passes through CMeasure::SetStartDynamics, CMeasure::SetEndDynamics and
// CVerticalEventChunk::SetDynamics, which keep these lists; the lists are never saved.
//
// Record body: the simple-symbol body (kind u16), volume u16, custom text as an encoded string. A kind read
// from a file is kept as it is.
class CDynaSymbolChunk : public CSimpleMeasureChunk {
public:
    static constexpr uint32_t kTag = MakeTag("dyns");
    static constexpr int32_t kMaxKind = 15;
    // Program setting of the volume of a new mark of kind k: this id plus k.
    static constexpr int32_t kFirstVolumeSetting = 1031;
    // The record stores the volume in 16 bits.
    static constexpr int32_t kMaxVolume = 0xFFFF;
    // Undo label of the volume change.
    static constexpr uint32_t kLabelDynamicSymbolProperties = 44109;
    // Which list of measures AddMeasureRef and RemoveMeasureRef work on.
    enum MeasureRef { RefStart = 0, RefEnd = 1 };

    // The kind is kept within 0..15; the volume comes from the settings store's program setting for the kind
    // (the setting's default when the store is missing or lacks it); the width follows the kind.
    explicit CDynaSymbolChunk(int32_t id, int32_t kind = 0, const IPropertiesOwner* settings = nullptr);
    // Clears the start and end dynamics of every measure and the dynamics of every event that link here.
    ~CDynaSymbolChunk() override;

    // The default volume of the kind (the registered default of its program setting); 0 outside 0..15.
    static int32_t GetDefaultVolume(int32_t kind);
    // The volume a new mark of the kind takes: the store's program setting, else the default.
    static int32_t GetVolumeSetting(const IPropertiesOwner* settings, int32_t kind);

    virtual int32_t GetVolume() const { return m_volume; }
    // Stores the volume, kept within 0..0xFFFF so that a save never wraps it.
    virtual void SetVolume(int32_t volume);
    // In the group "Dynamic symbol properties": records the volume change (directly without a history).
    void SetVolumeWithUndo(COperationTransaction* transaction, int32_t volume);

    // The custom text: stored, then the width follows it (the kind's width again when it is emptied).
    void SetUncommonName(const std::string& text) override;
    std::string GetUncommonName() const override { return m_uncommonName; }

    // The number of characters of the custom text when it has one, else the kind's width (kinds 0..2, 11 and
    // 12 keep the width they have).
    void UpdateWidth() override;

    // Back-reference lists, kept by the measures and events that link to the mark.
    void AddMeasureRef(CMeasure* measure, int flag);
    void RemoveMeasureRef(CMeasure* measure, int flag);
    void AddEventRef(CVerticalEventChunk* event);
    void RemoveEventRef(CVerticalEventChunk* event);
    const std::vector<CMeasure*>& GetStartMeasures() const { return m_startMeasures; }
    const std::vector<CMeasure*>& GetEndMeasures() const { return m_endMeasures; }
    const std::vector<CVerticalEventChunk*>& GetEvents() const { return m_events; }

    // A mark that moves to another measure has the staves recompute the dynamics in force.
    bool AttachToMeasure(CMeasure* measure) override;
    // A mark that moves inside its measure has its staff recompute the dynamics in force.
    void SetMeasurePosition(int32_t position) override;

    uint32_t GetPaletteCommandId() const override;
    // Draws the symbol at its hit record's anchor x and its position word, in the colours of its state.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Group deletion with no tool or a dynamics tool, selection, properties, insertion with no tool or a
    // dynamics tool.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // Before a deletion with a history: the volume and the custom text, so that undo restores them.
    void RecordValuesForUndo(COperationTransaction* transaction) override;
    // The simple symbol's paste, then the custom text and the volume on the copy.
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    // Has the staff of the measure (when there is one) recompute the dynamics in force.
    static void RelinkStaffOf(CMeasure* measure);

    int32_t m_volume = 0;
    std::string m_uncommonName;
    std::vector<CMeasure*> m_startMeasures;
    std::vector<CMeasure*> m_endMeasures;
    std::vector<CVerticalEventChunk*> m_events;
};

// InsertSimpleMeasureChunk with 'dyns': the new mark, or null.
CDynaSymbolChunk* InsertDynaSymbol(COperationTransaction* transaction, CMeasure* measure, int32_t kind,
                                   int32_t position);
