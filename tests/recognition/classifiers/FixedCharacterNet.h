#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/classifiers/CharacterNet.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/Box.h"

// A character net with one fixed answer, recording the boxes it was asked for.
class CFixedNet : public sagacor::ICharacterNet {
public:
    CFixedNet(int32_t classId, float margin) : m_classId(classId), m_margin(margin) {}
    std::shared_ptr<sagacor::SymbolData> ClassifyCharacter(const TBox& box) override {
        boxes.push_back(box);
        auto answer = std::make_shared<sagacor::SymbolData>();
        answer->classId = m_classId;
        answer->margin = m_margin;
        return answer;
    }
    std::vector<TBox> boxes;

private:
    int32_t m_classId;
    float m_margin;
};
