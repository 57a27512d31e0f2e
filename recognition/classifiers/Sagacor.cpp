/*
 * Runs one page's classify requests through its nets. LoadNets hands each net without weights a
 * table from the chosen source and loads it; after that, every public classify operation passes
 * its own net to Classify, which reads the first image of the list and, if asked, logs the call.
 * SetImage and LoadNets may come in either order, but until both have run the answers are all-zero
 * records. The data folder is state of the whole process, kept behind a mutex, and the compiled-in
 * table source is shared by every object built without one.
 */
#include "recognition/classifiers/Sagacor.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>

#include "recognition/classifiers/EmbeddedFiles.h"
#include "recognition/classifiers/SagacorExceptions.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"

namespace sagacor {

namespace {

// Guards g_dataFolder. Readers get a copy made under the lock, so no reference to the string
// escapes it.
std::mutex g_dataFolderMutex;
std::string g_dataFolder;

} // namespace

void Initialize(const std::string& folder) {
    std::lock_guard lock(g_dataFolderMutex);
    // File names are built by plain concatenation with this string, so the separator has to be in
    // it already.
    g_dataFolder = folder + "/";
}

std::string GetDataFolder() {
    std::lock_guard lock(g_dataFolderMutex);
    return g_dataFolder;
}

std::span<const std::byte> INetTableSource::GetLinearTable(std::string_view name) const {
    return FindClassifierTable(name);
}

std::span<const float> CompiledNetTables::GetNetTable(std::string_view name) const {
    const std::span<const std::byte> bytes = FindClassifierTable(name);
    // The build checks every table's length and embeds it 8-byte aligned; anything else is no table.
    if (bytes.empty() || bytes.size() % sizeof(float) != 0 ||
        reinterpret_cast<uintptr_t>(bytes.data()) % alignof(float) != 0)
        return {};
    // The floats are the embedded bytes themselves, not a copy: a block of 400 bytes becomes a
    // span of 100 floats.
    return {reinterpret_cast<const float*>(bytes.data()), bytes.size() / sizeof(float)};
}

namespace {

// Has no data members, so objects on different threads can share it without a lock.
const CompiledNetTables g_compiledTables;

// Whole seconds only: two objects built within the same second without a seed start from the same
// generator state.
std::mt19937::result_type SecondsNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::mt19937::result_type(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

} // namespace

// The argument of value_or is evaluated first, so the clock is read even when a seed is given; the
// reading is then dropped.
Sagacor::Sagacor(const INetTableSource* tables, std::optional<std::mt19937::result_type> seed)
    : m_tables(tables != nullptr ? tables : &g_compiledTables), m_random(seed.value_or(SecondsNow())) {}

// The nets are members, destroyed in reverse order before the image list.
Sagacor::~Sagacor() = default;

// Clearing first keeps the list at one entry. A null image is stored as an entry too, which is why
// Classify tests the pointer as well as the list.
void Sagacor::SetImage(std::shared_ptr<Image> image) {
    m_images.clear();
    m_images.push_back(std::move(image));
}

void Sagacor::ClearImages() {
    m_images.clear();
}

void Sagacor::LoadNets() {
    // The library's loading order.
    ClassListNet* const order[] = {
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
    for (ClassListNet* net : order) {
        if (net->IsLoaded())
            continue;
        // When the source has no table, the net is given an empty span and still goes on to Load
        // with a weight count of 0.
        if (net->GetWeightCount() == 0)
            net->SetTable(m_tables->GetNetTable(net->GetName()));
        // Only FileReadException is held back here. Any other exception leaves the loop, and the
        // nets further down the order are then not loaded.
        try {
            net->Load();
        } catch (const FileReadException&) {
            // A malformed table costs only its own net, which stays unloaded and answers the all-zero
            // record; the page's other nets still load.
        }
    }
}

// This order is not the loading order: index 1 is the dot net, which loads fourth. A new net needs
// an entry in both lists and a higher kNetCount; raising the count alone would leave a null
// pointer at the end of this array.
const ClassListNet& Sagacor::GetNet(int index) const {
    const std::array<const ClassListNet*, kNetCount> nets = {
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
    // A negative index turns into a huge size_t, so at() throws std::out_of_range for it just as
    // for 21 and above.
    return *nets.at(size_t(index));
}

ClassListNet& Sagacor::GetNet(int index) {
    // Casting const away is legal because this overload runs on a non-const object, whose nets are
    // non-const members.
    return const_cast<ClassListNet&>(std::as_const(*this).GetNet(index));
}

SymbolData Sagacor::Classify(ClassListNet& net, const TBox& box) {
    SymbolData result;
    // A loaded net needs the page image; without one the answer stays all zero as for an unloaded net.
    if (net.IsLoaded() && !m_images.empty() && m_images.front())
        net.ClassifyBest(*m_images.front(), box, result);
    // Calls that no net answered are logged as well. The box comes from the request, not from the
    // result, so the entry shows what was asked even when the answer is all zero.
    if (m_calls != nullptr)
        m_calls->push_back(
            {net.GetName(), box.x, box.y, box.width, box.height, result.classId, result.margin});
    return result;
}

// The record separates two kinds of "nothing": classId 171 is the net's own verdict that no symbol
// of its list fits, while 0 comes from an unfilled record. Here 175 stands for the number 4, since
// 175 - 171 = 4.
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
// Shares the ids 169, 170 and 171 with ClassifyNotehead; only the net, and with it the weights,
// differs.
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
// Answers the same ids, 169 or 171, as ClassifyStemNoteInSpace, so the caller must remember which
// of the two it asked.
SymbolData Sagacor::ClassifyStemNoteOnLine(const TBox& box) {
    return Classify(m_stemNotesLinesNet, box);
}
SymbolData Sagacor::ClassifyStemNoteInSpace(const TBox& box) {
    return Classify(m_stemNotesSpacesNet, box);
}
// The three whole-note operations all use 97 and 171; the id does not tell line from space.
SymbolData Sagacor::ClassifyWholeNoteOnLine(const TBox& box) {
    return Classify(m_wholeNotesOnLineNet, box);
}
SymbolData Sagacor::ClassifyWholeNoteInSpace(const TBox& box) {
    return Classify(m_wholeNotesOnSpaceNet, box);
}
SymbolData Sagacor::ClassifyWholeNote(const TBox& box) {
    return Classify(m_wholeNotesNet, box);
}

// The pointer is never null, even when the net is not loaded, so callers have to look at classId.
// This net's list has no 171, hence no class for "not a character".
std::shared_ptr<SymbolData> Sagacor::ClassifyCharacter(const TBox& box) {
    return std::make_shared<SymbolData>(Classify(m_allNet, box));
}

// Like ClassifyCharacter, this net has no 171 in its list and so cannot reject a box through its
// class id.
std::shared_ptr<SymbolData> Sagacor::ClassifyMusicalSymbol(const TBox& box) {
    return std::make_shared<SymbolData>(Classify(m_musicalSymbolsNet, box));
}

} // namespace sagacor
