#pragma once

// What the undo tests share: a document holding a real score with a small grid, and a measure-parameter
// change that folds following changes like a mouse drag does (the merging rule of the drag operations) under
// a merge key and a path depth the test chooses.

#include <memory>

#include "score/model/DocumentContext.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/ScoreAtomOperation.h"

class CUndoTestDocument : public CDocumentContext {
public:
    CUndoTestDocument() : score(std::make_unique<CScore>()) { score->SetDocument(this); }
    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    void SetModifiedFlag(bool value) override { modified = value; }
    void OnAutosaveEdit() override { ++autosaveEdits; }

    // Adds a part with the given grid; ids from the counter (staves, then each system and its measures).
    CPart* AddPart(int32_t partId, int staffCount, int systemCount) {
        auto part = std::make_unique<CPart>(partId);
        part->SetScore(score.get());
        CSystemManager* grid = part->GetSystemManager();
        for (int row = 0; row < staffCount; ++row)
            grid->CreateStaff(0, 0, row);
        for (int column = 0; column < systemCount; ++column) {
            auto system = std::make_unique<CSystem>(TakeNextObjectId(&counter), 0, grid, -1);
            grid->SetSystemAt(column, std::move(system))->Populate(grid, grid->GetStaves(), column, 10668);
        }
        CPart* added = part.get();
        score->AddPart(std::move(part));
        return added;
    }
    // The measure of the first part at (column, row).
    CMeasure* Measure(int column, int row) const {
        return score->GetPart(0)->GetSystemManager()->GetSystem(column)->GetMeasure(row);
    }

    ObjectIdCounter counter{0};
    std::unique_ptr<CScore> score;
    bool modified = false;
    int autosaveEdits = 0;
};

class CDragParamOperation : public CScoreAtomOperation {
public:
    CDragParamOperation(CMeasure* measure, int32_t index, int32_t value, int32_t mergeKey)
        : m_index(index), m_oldValue(measure->GetParam(index)), m_newValue(value) {
        SetMergeKey(mergeKey);
        SetPathFromMeasure(measure, OwnPath());
    }
    CDragParamOperation(const Path& path, int32_t index, int32_t oldValue, int32_t newValue, int32_t mergeKey,
                        int32_t depth)
        : m_index(index), m_oldValue(oldValue), m_newValue(newValue) {
        SetMergeKey(mergeKey);
        SetDepth(depth);
        OwnPath().ids = path.ids;
    }

    bool Execute() override {
        if (!EnsureResolved() || !GetTargetMeasure())
            return false;
        GetTargetMeasure()->SetParamDirect(m_index, m_newValue);
        return true;
    }
    std::unique_ptr<COperation> CreateInverse() const override {
        auto inverse = std::make_unique<CDragParamOperation>(GetPath(), m_index, m_newValue, m_oldValue,
                                                             GetMergeKey(), GetDepth());
        inverse->SetScore(GetScore());
        return inverse;
    }
    bool CanAbsorb(const COperation& later) const override {
        const auto* drag = dynamic_cast<const CDragParamOperation*>(&later);
        return drag && IsSameTarget(later) && drag->m_index == m_index && drag->m_oldValue == m_newValue;
    }
    bool Absorb(std::unique_ptr<COperation>& later) override {
        m_newValue = static_cast<const CDragParamOperation&>(*later).m_newValue;
        later.reset();
        return true;
    }

    int32_t OldValue() const { return m_oldValue; }
    int32_t NewValue() const { return m_newValue; }

private:
    int32_t m_index;
    int32_t m_oldValue;
    int32_t m_newValue;
};
