/*
 * Creates an empty spanning symbol in a staff under an id chosen beforehand, so that operations
 * recorded against that id find it again after undo and redo. Execute resolves the staff, refuses
 * an id already in use there, builds the object by its tag and, when an index was stored, moves it
 * to that place in the staff's list.
 */
#include "score/undo/OpLongChunkCreate.h"

#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkDel.h"

COpLongChunkCreate::COpLongChunkCreate(CStaff* staff, uint32_t tag, int32_t id, int32_t type)
    : m_tag(tag), m_type(type) {
    SetPathFromStaff(staff, OwnPath());
    // No object with this id exists yet; the chunk entry only carries the id to Execute.
    OwnPath().ids[PathChunk] = id;
}

COpLongChunkCreate::COpLongChunkCreate(const Path& path, uint32_t tag, int32_t type, int index)
    : m_tag(tag), m_type(type), m_index(index) {
    OwnPath().ids = path.ids;
}

bool COpLongChunkCreate::Execute() {
    if (!EnsureResolved())
        return false;
    CStaff* staff = GetTargetStaff();
    const int32_t id = GetPath().ids[PathChunk];
    // Ids must stay unique within the staff, because later lookups find a symbol by id alone.
    if (!staff || staff->FindLongChunkData(id))
        return false;
    if (!CreateLongChunkData(staff, m_tag, id, m_type))
        return false;
    // Creation comes first and placement second, as only an object already in the list can be
    // moved. With an index of 2 it goes to place 2; with -1 it stays where it was entered.
    if (m_index >= 0)
        staff->MoveLongChunkData(staff->FindLongChunkData(id), m_index);
    return true;
}

// The index is not passed on, because the deletion reads the symbol's place itself when it
// executes.
std::unique_ptr<COperation> COpLongChunkCreate::CreateInverse() const {
    auto inverse = std::make_unique<COpLongChunkDel>(GetPath(), m_tag, m_type);
    inverse->SetScore(GetScore());
    return inverse;
}

// Picks the class by tag, one branch per kind, and hands the new object to the staff. The result
// is that of the staff link, so it can be false even for a known tag.
bool CreateLongChunkData(CStaff* staff, uint32_t tag, int32_t id, int32_t type) {
    if (!staff)
        return false;
    // Octave, tempo-change and dynamics lines and pedal lines take the type; the other kinds have none. New
    // tempo-change and dynamics lines take their values from the document's settings.
    std::unique_ptr<CLongChunkData> data;
    if (tag == CTupletChunkData::kTag)
        data = std::make_unique<CTupletChunkData>(id);
    else if (tag == CTieChunkData::kTag)
        data = std::make_unique<CTieChunkData>(id);
    else if (tag == CGlissChunkData::kTag)
        data = std::make_unique<CGlissChunkData>(id);
    else if (tag == CBeamChunkData::kTag)
        data = std::make_unique<CBeamChunkData>(id);
    else if (tag == CSlurChunkData::kTag)
        data = std::make_unique<CSlurChunkData>(id);
    else if (tag == CTrillChunkData::kTag)
        data = std::make_unique<CTrillChunkData>(id);
    else if (tag == CAccelerandoChunkData::kTag) {
        // The document settings are reached through the first measure. A staff without measures
        // passes null settings to the constructor.
        const CMeasure* measure = staff->GetMeasure(0);
        data = std::make_unique<CAccelerandoChunkData>(id, type,
                                                       measure ? measure->GetDocumentSettings() : nullptr);
    } else if (tag == CHairpinChunkData::kTag || tag == CCrescendoChunkData::kTag) {
        const CMeasure* measure = staff->GetMeasure(0);
        const IPropertiesOwner* settings = measure ? measure->GetDocumentSettings() : nullptr;
        if (tag == CHairpinChunkData::kTag)
            data = std::make_unique<CHairpinChunkData>(id, type, settings);
        else
            data = std::make_unique<CCrescendoChunkData>(id, type, settings);
    } else if (tag == CAll8ChunkData::kTag)
        data = std::make_unique<CAll8ChunkData>(id, type);
    else if (tag == COssiaChunkData::kTag)
        data = std::make_unique<COssiaChunkData>(id);
    else if (tag == CLongPedalChunkData::kTag)
        data = std::make_unique<CLongPedalChunkData>(id, type);
    else if (tag == CLongTremoloChunkData::kTag)
        data = std::make_unique<CLongTremoloChunkData>(id);
    // No branch matched the tag, so there is nothing to enter into the staff.
    if (!data)
        return false;
    // The staff owns the data object once it has taken it in.
    return data.release()->SetStaff(staff);
}
