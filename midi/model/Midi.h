#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiRangeSelectionObject.h"
#include "score/model/DocumentContext.h"

class CMidiPart;
class CScore;

// The MIDI sequence of one document: the root of the MIDI model that lives beside the score (or stands alone
// for a MIDI document). It owns the MIDI parts; part i stores i as its index. Without a document (clipboard
// sequences) new ids come out as 0.
class CMidi : public CMidiRangeSelectionObject {
public:
    CMidi();
    // Destroys every part.
    ~CMidi() override;

    // Stores the owning document, removes every part and resets the ticks per quarter to the default.
    void SetDocument(CDocumentContext* document);
    CDocumentContext* GetDocument() const { return m_document; }
    // The linked score, or null.
    CScore* GetScore() const;
    // The document's object-id counter, or null.
    ObjectIdCounter* GetIdCounter() const;
    // The next id of the document's counter; 0 without a document.
    int32_t NewObjectId();

    // Ticks per quarter note of the sequence (120 by default).
    static constexpr int32_t kDefaultResolution = 120;
    int32_t GetResolution() const { return m_ticksPerQuarter; }

    int GetPartCount() const { return int(m_parts.size()); }
    // Part i, null out of range.
    CMidiPart* GetPart(int i) const;
    // The part's index, -1 when the sequence does not list it.
    int IndexOfPart(const CMidiPart* part) const;
    // The part with that object id, or null.
    CMidiPart* FindPartById(int32_t id) const;
    // Inserts the part at index (0..count) and renumbers the parts from there; the part becomes this
    // sequence's. False (and the part is dropped) for null or an index out of range; a part that another
    // sequence lists is left there and false is returned.
    bool InsertPart(int index, std::unique_ptr<CMidiPart> part);
    // A new part (new id) at index, reset to a single conductor track; null when it cannot be inserted.
    CMidiPart* NewPart(int index);
    // Takes the part out, renumbers the parts behind it and hands it over (dropping it destroys it); the part
    // no longer names this sequence. Null for a part the sequence does not list.
    std::unique_ptr<CMidiPart> RemovePart(CMidiPart* part);
    // Destroys every part.
    void RemoveAllParts();

private:
    // A part renumbers the global track numbers when its track count changes.
    friend class CMidiPart;

    // Part indices and first global track numbers from part from onwards.
    void RenumberParts(int from);

    CDocumentContext* m_document = nullptr;
    int32_t m_ticksPerQuarter = kDefaultResolution;
    std::vector<std::unique_ptr<CMidiPart>> m_parts;
};
