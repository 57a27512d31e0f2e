#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "recognition/classifiers/CharacterNet.h"
#include "recognition/classifiers/SagacorNets.h"

struct TBox;

namespace sagacor {

class Image;

// A net's answer for one box: the box in page-image pixels, the best class id and the margin between the
// two best scores. A record that no net filled is all zero.
struct SymbolData {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t classId = 0;
    float margin = 0.0f;
};

// The classifier library's main object for one page: the page's grey image and the 21 nets, with one
// classify operation per net in use. The page driver builds one per page, gives it the page image, loads
// the nets and hands it to the recognisers; it is never shared between threads.
class Sagacor : public ICharacterNet, private boost::noncopyable {
public:
    // The nets unloaded, no image.
    Sagacor();
    ~Sagacor() override;

    // The page image the classify operations read; the object shares its ownership.
    void SetImage(std::shared_ptr<Image> image);
    void ClearImages();
    // Loads every net that is not loaded yet.
    void LoadNets();

    // Each answers its net's best class for the box of the page image, or the all-zero record when the net
    // is not loaded (then the image is not read).
    SymbolData ClassifyTimeSignNumber(const TBox& box);
    SymbolData ClassifySemicircleTimeSign(const TBox& box);
    SymbolData ClassifyFlag(const TBox& box);
    SymbolData ClassifyTrill(const TBox& box);
    SymbolData ClassifyNotehead(const TBox& box);
    SymbolData ClassifySolidNotehead(const TBox& box);
    SymbolData ClassifyRest(const TBox& box);
    SymbolData ClassifyShortTie(const TBox& box);
    SymbolData ClassifySimileMark(const TBox& box);
    SymbolData ClassifyStemMiddle(const TBox& box);
    SymbolData ClassifyDot(const TBox& box);
    SymbolData ClassifyPedal(const TBox& box);
    SymbolData ClassifyStemNoteOnLine(const TBox& box);
    SymbolData ClassifyStemNoteInSpace(const TBox& box);
    SymbolData ClassifyWholeNoteOnLine(const TBox& box);
    SymbolData ClassifyWholeNoteInSpace(const TBox& box);
    SymbolData ClassifyWholeNote(const TBox& box);
    // As above, in a new record on every call.
    std::shared_ptr<SymbolData> ClassifyCharacter(const TBox& box) override;
    std::shared_ptr<SymbolData> ClassifyMusicalSymbol(const TBox& box);

    // The image the classify operations read (the first of the list), null when none is set.
    const Image* GetImage() const { return m_images.empty() ? nullptr : m_images.front().get(); }
    // The nets in the library's order, for their flags and class lists.
    const LearnedNet& GetNet(int index) const;
    static constexpr int kNetCount = 21;

private:
    SymbolData Classify(LearnedNet& net, const TBox& box);

    std::vector<std::shared_ptr<Image>> m_images;
    AllNet m_allNet{false};
    DotNet m_dotNet{false};
    FlagNet m_flagNet{false};
    MusicalSymbolsNet m_musicalSymbolsNet{false};
    NoteheadsNet m_noteheadsNet{false};
    NetDigits m_netDigits{false};
    TimeSignNumbersNet m_timeSignNumbersNet{false};
    TrillNet m_trillNet{false};
    RestsNet m_restsNet{false};
    SemicircleTimeSignNet m_semicircleTimeSignNet{false};
    ShortTieNet m_shortTieNet{false};
    SimileMarkNet m_simileMarkNet{false};
    SingleDigitsNet m_singleDigitsNet{false};
    SolidNoteheadsNet m_solidNoteheadsNet{false};
    StemMiddlesNet m_stemMiddlesNet{false};
    StemNotesLinesNet m_stemNotesLinesNet{false};
    StemNotesSpacesNet m_stemNotesSpacesNet{false};
    PedalsNet m_pedalsNet{false};
    WholeNotesOnLineNet m_wholeNotesOnLineNet{false};
    WholeNotesOnSpaceNet m_wholeNotesOnSpaceNet{false};
    WholeNotesNet m_wholeNotesNet{false};
};

} // namespace sagacor
