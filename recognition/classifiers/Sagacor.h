#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "recognition/classifiers/CharacterNet.h"
#include "recognition/classifiers/SagacorNets.h"

struct TBox;

namespace sagacor {

class Image;

// Records the library's data folder: folder followed by "/". The application calls it once at start-up,
// before any recognition thread exists; nothing is read from the folder.
void Initialize(const std::string& folder);
// The data folder Initialize recorded, empty before; the nets' file names start with it.
std::string GetDataFolder();

// Where a library's nets get their weight tables: each net's table by the net's name
// ("wholeNotesOnLinesNet"), as little-endian floats in the net's table layout. A recognition run given a
// source also takes the linear glyph classifiers' blocks from it.
class INetTableSource {
public:
    virtual ~INetTableSource() = default;
    // The table of the net called name, or an empty span for none. The table stays valid and unchanged while
    // the source lives.
    virtual std::span<const float> GetNetTable(std::string_view name) const = 0;
    // The block of the linear glyph classifier called name ("jump-sign-classifier"), or an empty span for
    // none; valid while the source lives. Unless a source says otherwise, the compiled-in block.
    virtual std::span<const std::byte> GetLinearTable(std::string_view name) const;
};

// The tables compiled into the program (resources/classifiers/<name>.bin); a net whose file was absent at
// build time has none.
class CompiledNetTables final : public INetTableSource {
public:
    std::span<const float> GetNetTable(std::string_view name) const override;
};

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

// One classify operation as a recogniser asked it: the net's name literal, the box (page-image pixels) and
// the answer (all zero from a net that is not loaded).
struct ClassifyCall {
    std::string_view net;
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
    // The nets unloaded, no image. LoadNets gives the nets their tables from `tables` (the compiled-in ones
    // when null), which must outlive the object. The object's random generator starts from `seed`, or from
    // the current time without one.
    explicit Sagacor(const INetTableSource* tables = nullptr,
                     std::optional<std::mt19937::result_type> seed = std::nullopt);
    ~Sagacor() override;

    // The page image the classify operations read; the object shares its ownership.
    void SetImage(std::shared_ptr<Image> image);
    void ClearImages();
    // Loads every net that is not loaded yet, in the library's loading order; a net without a table first
    // takes its table from the source. A net whose table is malformed stays unloaded (and answers the
    // all-zero record) while the others load.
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
    // The nets in the library's member order (AllNet first, WholeNotesNet last), for their flags, class
    // lists and names; a net given a table with SetTable before LoadNets keeps it.
    const ClassListNet& GetNet(int index) const;
    ClassListNet& GetNet(int index);
    static constexpr int kNetCount = 21;

    // The library's own generator; no classification draws from it.
    std::mt19937& GetRandom() { return m_random; }

    // While set, every classify operation appends its call to `calls` (tools that collect the boxes the
    // recognisers ask about); null, the default, records nothing.
    void SetCallRecord(std::vector<ClassifyCall>* calls) { m_calls = calls; }

private:
    SymbolData Classify(ClassListNet& net, const TBox& box);

    const INetTableSource* m_tables;
    std::mt19937 m_random;
    std::vector<std::shared_ptr<Image>> m_images;
    std::vector<ClassifyCall>* m_calls = nullptr;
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
