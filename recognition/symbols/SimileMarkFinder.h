#pragma once

#include "recognition/engine/Box.h"

class CRleImage;
class CStaveLineModel;
struct PageImage;
struct TStaveTable;

// The dispatcher's simile-mark finder. Today it keeps its set-up and finds nothing: every candidate is
// refused, so no measure-repeat item is filed through it.
class CSimileMarkFinder {
public:
    // Fixed values of the finder, set when the dispatcher is built.
    void Init();
    // The page the tests read; none is owned.
    void SetUp(const PageImage* pageImage, const CRleImage* rleImage, const TStaveTable* staves,
               const CStaveLineModel* staveLineModel);
    // Whether box on stave `stave` holds a simile mark. Answers false.
    bool Test(int stave, const TBox& box);
    // The found mark's box and whether it was weak (valid after Test answered true).
    const TBox& GetBox() const { return m_box; }
    bool IsWeak() const { return m_weak; }

private:
    const PageImage* m_pageImage = nullptr;
    const CRleImage* m_rleImage = nullptr;
    const TStaveTable* m_staves = nullptr;
    const CStaveLineModel* m_staveLineModel = nullptr;
    TBox m_box;
    bool m_weak = false;
};
