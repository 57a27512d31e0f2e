#pragma once

#include <cstdint>
#include <memory>

#include "score/model/ScoreObject.h"

class CScore;
class CStaff;
class CSystem;
class CSystemManager;

// One independent score inside a CScore: its own grid of staves (rows) and systems (bar columns), owned
// through its system manager.
class CPart : public CScoreObject {
public:
    explicit CPart(int32_t id);
    ~CPart() override;

    // The score that holds the part; null while the part is being built or copied.
    CScore* GetScore() const { return m_score; }
    // Stores the score. The first call also creates the system manager, with the score document's id counter,
    // and sizes it from the pending-reference rows of a part being read (row 0 staff ids, row 1 system ids;
    // the table is made at least two rows long). Later calls only change the score link.
    void SetScore(CScore* score);

    // The part's grid; null until SetScore creates it.
    CSystemManager* GetSystemManager() const { return m_systemManager.get(); }

    // Position in the score's part list.
    int GetPartIndex() const { return m_partIndex; }
    void SetPartIndex(int index) { m_partIndex = index; }

    // The system (bar column) or staff (row) of the grid with that persistent id, or null (also without a
    // grid).
    CSystem* FindSystemById(int32_t id) const;
    CStaff* FindStaffById(int32_t id) const;

private:
    // The score sets the link when it takes the part in, without creating a grid.
    friend class CScore;

    CScore* m_score = nullptr;
    std::unique_ptr<CSystemManager> m_systemManager;
    int m_partIndex = 0;
};
