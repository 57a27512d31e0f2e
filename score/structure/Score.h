#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/DocumentContext.h"
#include "score/model/ScoreObject.h"

class COperationTransaction;
class CPart;

// The root of the score model: one per score document, and one per page while recognition runs. It owns the
// parts, each of which owns its grid of staves, systems and measures, and links to its document, through
// which new objects get their persistent ids.
class CScore : public CScoreObject {
public:
    CScore();
    ~CScore() override;

    // The document the score belongs to (not owned); null until a load, an import or the recognition run
    // binds the score.
    void SetDocument(CDocumentContext* document) { m_document = document; }
    CDocumentContext* GetDocument() const { return m_document; }
    // The document's object-id counter; null without a document.
    ObjectIdCounter* GetIdCounter() const;

    // Parts, in score order. Every part links back to this score and stores its index in the vector.
    int GetPartCount() const { return int(m_parts.size()); }
    // The part at the index, or null when the index is out of range.
    CPart* GetPart(int index) const;
    // Appends the part, renumbers the parts and sets the part's score link. The part's grid is left as it is
    // (a loaded part already has its system manager).
    void AddPart(std::unique_ptr<CPart> part);
    // Removes the part at the index from the part list, destroys it and renumbers the rest. An index out of
    // range changes nothing.
    void RemovePartAt(int index);
    // The part with that persistent id, or null.
    CPart* FindPartById(int32_t id) const;
    // The index of the part in the part list, or -1.
    int GetPartIndex(const CPart* part) const;
    // Stores each part's index in the part list.
    void RenumberParts();

    // Score parameters by index. Parameter 0 is the recognised-layout flag (stored as 0 or 1); every other
    // index reads 0 and ignores writes.
    int32_t GetParam(int index) const;
    // Stores a parameter without undo.
    void SetParamDirect(int index, int32_t value);
    // The undoable setter: records the change on the transaction when it keeps a history, otherwise stores
    // the value directly. False when the transaction refused the change.
    bool SetParam(COperationTransaction* transaction, int index, int32_t value);

private:
    CDocumentContext* m_document = nullptr;
    std::vector<std::unique_ptr<CPart>> m_parts;
    bool m_recognisedLayout = false;
};
