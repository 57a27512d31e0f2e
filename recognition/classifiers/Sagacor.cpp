#include "recognition/classifiers/Sagacor.h"

#include <array>

#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"

namespace sagacor {

Sagacor::Sagacor() = default;

// The nets are members, destroyed in reverse order before the image list.
Sagacor::~Sagacor() = default;

void Sagacor::SetImage(std::shared_ptr<Image> image) {
    m_images.clear();
    m_images.push_back(std::move(image));
}

void Sagacor::ClearImages() {
    m_images.clear();
}

void Sagacor::LoadNets() {
    // The library's loading order.
    LearnedNet* const order[] = {
        &m_allNet,
        &m_musicalSymbolsNet,
        &m_noteheadsNet,
        &m_dotNet,
        &m_netDigits,
        &m_timeSignNumbersNet,
        &m_flagNet,
        &m_trillNet,
        &m_restsNet,
        &m_shortTieNet,
        &m_simileMarkNet,
        &m_singleDigitsNet,
        &m_solidNoteheadsNet,
        &m_stemMiddlesNet,
        &m_stemNotesLinesNet,
        &m_stemNotesSpacesNet,
        &m_pedalsNet,
        &m_semicircleTimeSignNet,
        &m_wholeNotesOnLineNet,
        &m_wholeNotesOnSpaceNet,
        &m_wholeNotesNet,
    };
    for (LearnedNet* net : order)
        if (!net->IsLoaded())
            net->Load();
}

const LearnedNet& Sagacor::GetNet(int index) const {
    const std::array<const LearnedNet*, kNetCount> nets = {
        &m_allNet,
        &m_dotNet,
        &m_flagNet,
        &m_musicalSymbolsNet,
        &m_noteheadsNet,
        &m_netDigits,
        &m_timeSignNumbersNet,
        &m_trillNet,
        &m_restsNet,
        &m_semicircleTimeSignNet,
        &m_shortTieNet,
        &m_simileMarkNet,
        &m_singleDigitsNet,
        &m_solidNoteheadsNet,
        &m_stemMiddlesNet,
        &m_stemNotesLinesNet,
        &m_stemNotesSpacesNet,
        &m_pedalsNet,
        &m_wholeNotesOnLineNet,
        &m_wholeNotesOnSpaceNet,
        &m_wholeNotesNet,
    };
    return *nets.at(size_t(index));
}

SymbolData Sagacor::Classify(LearnedNet& net, const TBox& box) {
    SymbolData result;
    // A loaded net needs the page image; without one the answer stays all zero as for an unloaded net.
    if (!net.IsLoaded() || m_images.empty() || !m_images.front())
        return result;
    net.ClassifyBest(*m_images.front(), box, result);
    return result;
}

SymbolData Sagacor::ClassifyTimeSignNumber(const TBox& box) {
    return Classify(m_timeSignNumbersNet, box);
}
SymbolData Sagacor::ClassifySemicircleTimeSign(const TBox& box) {
    return Classify(m_semicircleTimeSignNet, box);
}
SymbolData Sagacor::ClassifyFlag(const TBox& box) {
    return Classify(m_flagNet, box);
}
SymbolData Sagacor::ClassifyTrill(const TBox& box) {
    return Classify(m_trillNet, box);
}
SymbolData Sagacor::ClassifyNotehead(const TBox& box) {
    return Classify(m_noteheadsNet, box);
}
SymbolData Sagacor::ClassifySolidNotehead(const TBox& box) {
    return Classify(m_solidNoteheadsNet, box);
}
SymbolData Sagacor::ClassifyRest(const TBox& box) {
    return Classify(m_restsNet, box);
}
SymbolData Sagacor::ClassifyShortTie(const TBox& box) {
    return Classify(m_shortTieNet, box);
}
SymbolData Sagacor::ClassifySimileMark(const TBox& box) {
    return Classify(m_simileMarkNet, box);
}
SymbolData Sagacor::ClassifyStemMiddle(const TBox& box) {
    return Classify(m_stemMiddlesNet, box);
}
SymbolData Sagacor::ClassifyDot(const TBox& box) {
    return Classify(m_dotNet, box);
}
SymbolData Sagacor::ClassifyPedal(const TBox& box) {
    return Classify(m_pedalsNet, box);
}
SymbolData Sagacor::ClassifyStemNoteOnLine(const TBox& box) {
    return Classify(m_stemNotesLinesNet, box);
}
SymbolData Sagacor::ClassifyStemNoteInSpace(const TBox& box) {
    return Classify(m_stemNotesSpacesNet, box);
}
SymbolData Sagacor::ClassifyWholeNoteOnLine(const TBox& box) {
    return Classify(m_wholeNotesOnLineNet, box);
}
SymbolData Sagacor::ClassifyWholeNoteInSpace(const TBox& box) {
    return Classify(m_wholeNotesOnSpaceNet, box);
}
SymbolData Sagacor::ClassifyWholeNote(const TBox& box) {
    return Classify(m_wholeNotesNet, box);
}

std::shared_ptr<SymbolData> Sagacor::ClassifyCharacter(const TBox& box) {
    return std::make_shared<SymbolData>(Classify(m_allNet, box));
}

std::shared_ptr<SymbolData> Sagacor::ClassifyMusicalSymbol(const TBox& box) {
    return std::make_shared<SymbolData>(Classify(m_musicalSymbolsNet, box));
}

} // namespace sagacor
