/*
 * Reads drum style files into a list and edits a copy of a score's drum pattern list, with no
 * window involved. ListStyleFiles makes records from file headers, and SetStyleRecords sorts them
 * and keeps one per name; after that a style is addressed by its row. An edit of the selected
 * entry first hands m_selectedLine to the settings, which keep a selection of their own. A
 * completed edit ends in RefillPatternList, which goes through SelectLine to UpdateControls, so
 * that m_controls fits the new list. SetBegin and SetEnd read m_controls for their limits and
 * therefore depend on that last refresh.
 */
#include "ui/instruments/drums/SelectAutoDrumPtrnModel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "score/instruments/DrumStyle.h"
#include "score/instruments/InstrumentFiles.h"

namespace fs = std::filesystem;

namespace {

// The header of a style file: magic, version, genre, beats and measures.
constexpr size_t kHeaderBytes = 11;

// The cast matters: a plain char may be negative for bytes from 128 up, and tolower is undefined
// for such values.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The style of a file read from its header only; false when the header cannot be read or the file name can
// name no style (such a style could never be loaded by its name).
bool ReadStyleHeader(const fs::path& file, SDrumStyleRecord& record) {
    CDrumStyle style;
    // The name must be set before the path test, which depends on it, and it is also the name the
    // record gets.
    style.SetNameFromFileName(file.filename().string());
    if (style.GetPath(false, true).empty())
        return false;
    std::ifstream in(file, std::ios::binary);
    std::array<uint8_t, kHeaderBytes> header{};
    // A file shorter than the header fails here, because read reports an error when it gets fewer
    // bytes than asked for.
    if (!in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size())))
        return false;
    const char* problem = nullptr;
    // Only the header bytes are handed over, so a file whose later data is damaged can still be
    // listed. The problem text is dropped: the caller just skips the file.
    if (!style.ParseFile(header.data(), header.size(), false, problem))
        return false;
    record = {style.GetName(), style.GetBeats(), style.GetMeasures(), style.GetGenre()};
    return true;
}

} // namespace

std::vector<SDrumStyleRecord> CSelectAutoDrumPtrnModel::ListStyleFiles(const std::vector<fs::path>& folders) {
    std::vector<SDrumStyleRecord> records;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        std::vector<fs::path> files;
        // The error code overloads report trouble in ec instead of throwing. A missing folder
        // gives no files, and a failure halfway ends the loop with the files gathered so far.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) &&
                LowerAscii(it->path().extension().string()) == CDrumStyle::kExtension)
                files.push_back(it->path());
        }
        // The folder's own order differs between file systems; the names' order is the same everywhere.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            SDrumStyleRecord record;
            if (ReadStyleHeader(file, record))
                records.push_back(std::move(record));
        }
    }
    return records;
}

// The per-user folder comes first, so for two styles of equal name and beats the user's is the one
// SetStyleRecords keeps. With different beats the sort decides instead: a program "Rock" of 8
// beats stays and a user "Rock" of 4 is dropped.
std::vector<SDrumStyleRecord> CSelectAutoDrumPtrnModel::ListStyleFiles() {
    return ListStyleFiles({GetInstrumentUserFolder() / CDrumStyle::kFolder,
                           GetInstrumentProgramFolder() / CDrumStyle::kFolder});
}

// Both comparisons are strict, as the sort requires: equal records must give false either way
// round. For example, "Rock" with 4 beats comes before "Blues" with 4, and both before "Waltz"
// with 3.
bool CSelectAutoDrumPtrnModel::CompareStyleRecords(const SDrumStyleRecord& a, const SDrumStyleRecord& b) {
    if (a.beats != b.beats)
        return a.beats > b.beats;
    return a.name > b.name;
}

// ---- The style list

void CSelectAutoDrumPtrnModel::SetStyleRecords(std::vector<SDrumStyleRecord> records) {
    std::stable_sort(records.begin(), records.end(), CompareStyleRecords);
    m_styles.clear();
    for (SDrumStyleRecord& record : records) {
        // The search covers the records kept so far, so the first of a name in sorted order wins.
        if (FindStyle(record.name) < 0)
            m_styles.push_back(std::move(record));
    }
    // The old row number would point at an unrelated style in the new list.
    m_selectedStyle = -1;
}

std::vector<std::string> CSelectAutoDrumPtrnModel::GetStyleTexts(int row) const {
    if (row < 0 || row >= GetStyleCount())
        return {};
    const SDrumStyleRecord& record = m_styles[size_t(row)];
    return {record.name, GetDrumGenreName(record.genre), std::to_string(record.beats),
            std::to_string(record.measures)};
}

void CSelectAutoDrumPtrnModel::SortStyles(int column) {
    if (column < 0 || column >= kStyleColumns)
        return;
    // Sorting moves the rows, so the selection is remembered by name; names are unique in the
    // list, which makes the lookup afterwards exact.
    const std::string selected =
        m_selectedStyle >= 0 ? m_styles[size_t(m_selectedStyle)].name : std::string();
    std::stable_sort(
        m_styles.begin(), m_styles.end(), [column](const SDrumStyleRecord& a, const SDrumStyleRecord& b) {
            switch (column) {
            case 0:
                // Names that differ only in case are separate rows but compare equal here, so they
                // keep their present order.
                return UpperAscii(a.name) < UpperAscii(b.name);
            case 1:
                return UpperAscii(GetDrumGenreName(a.genre)) < UpperAscii(GetDrumGenreName(b.genre));
            case 2:
                return a.beats < b.beats;
            default:
                return a.measures < b.measures;
            }
        });
    m_selectedStyle = selected.empty() ? -1 : FindStyle(selected);
}

void CSelectAutoDrumPtrnModel::SelectStyle(int row) {
    m_selectedStyle = row >= 0 && row < GetStyleCount() ? row : -1;
}

int CSelectAutoDrumPtrnModel::FindStyle(const std::string& name) const {
    auto found = std::find_if(m_styles.begin(), m_styles.end(),
                              [&name](const SDrumStyleRecord& record) { return record.name == name; });
    return found == m_styles.end() ? -1 : int(found - m_styles.begin());
}

// ---- The pattern list

void CSelectAutoDrumPtrnModel::Init(const CDrumTrackSettings& settings,
                                    const std::vector<std::string>& partNames, int drumPart) {
    m_settings = settings;
    m_settings.Normalise(true);
    m_selectedLine = -1;
    RefillPatternList(0);
    m_partLines.clear();
    for (size_t i = 0; i < partNames.size(); ++i)
        m_partLines.push_back(partNames[i].empty() ? std::to_string(i + 1)
                                                   : std::to_string(i + 1) + ": " + partNames[i]);
    // Cleared first because SelectPart keeps an earlier choice when its index is out of range, and
    // a part from a previous Init must not survive.
    m_drumPart = -1;
    SelectPart(drumPart);
}

std::vector<std::string> CSelectAutoDrumPtrnModel::GetPatternLines() const {
    std::vector<std::string> lines;
    for (const CDrumStyle& entry : m_settings.GetEntries())
        lines.push_back(entry.GetListText());
    return lines;
}

// The model's line and the settings' selection change together, since UpdateControls reads only
// the latter. An index outside the list selects nothing.
void CSelectAutoDrumPtrnModel::SelectLine(int line) {
    m_selectedLine = line >= 0 && line < m_settings.GetCount() ? line : -1;
    m_settings.Select(m_selectedLine);
    UpdateControls();
}

void CSelectAutoDrumPtrnModel::SetFromMeasure(int32_t measure) {
    m_fromMeasure = std::clamp(measure, kMinFromMeasure, kMaxFromMeasure);
}

void CSelectAutoDrumPtrnModel::Insert() {
    if (m_selectedStyle < 0)
        return;
    // The control counts from 1 and the list from 0: from measure 5 is passed as 4.
    m_settings.Insert(m_styles[size_t(m_selectedStyle)].name, m_fromMeasure - 1);
    // The line number is kept, not the entry, so the selection may now be on a different entry
    // than before.
    RefillPatternList(0);
}

void CSelectAutoDrumPtrnModel::InsertSilence() {
    m_settings.Insert("", m_fromMeasure - 1);
    RefillPatternList(0);
}

void CSelectAutoDrumPtrnModel::RemoveSelected() {
    m_settings.Select(m_selectedLine);
    m_settings.RemoveSelected();
    RefillPatternList(0);
}

void CSelectAutoDrumPtrnModel::DeleteAll() {
    m_settings.Clear();
    RefillPatternList(0);
}

bool CSelectAutoDrumPtrnModel::SwapWithPrevious() {
    m_settings.Select(m_selectedLine);
    if (!m_settings.SwapWithPrevious())
        return false;
    RefillPatternList(-1);
    return true;
}

bool CSelectAutoDrumPtrnModel::SwapWithNext() {
    m_settings.Select(m_selectedLine);
    if (!m_settings.SwapWithNext())
        return false;
    RefillPatternList(1);
    return true;
}

void CSelectAutoDrumPtrnModel::SetBegin(int32_t begin) {
    m_settings.Select(m_selectedLine);
    CDrumStyle* selected = m_settings.GetSelectedEntry();
    if (!m_controls.beginShown || selected == nullptr)
        return;
    // std::clamp needs a lower limit no greater than the upper one; should the range be inverted,
    // the minimum wins. A begin of 6 gives first = 5.
    const int32_t first =
        std::clamp(begin, m_controls.beginMin, std::max(m_controls.beginMin, m_controls.beginMax)) - 1;
    selected->SetFirstMeasure(first);
    // An entry shown as 1 - 4 whose begin becomes 6 would end before it starts, so it shrinks to
    // the single measure 6.
    if (selected->GetLastMeasure() < first)
        selected->SetLastMeasure(first);
    // The next entry, when it started where this one now starts, moves one measure on.
    if (CDrumStyle* next = m_settings.GetNextOfSelected();
        next != nullptr && next->GetFirstMeasure() == first)
        next->SetFirstMeasure(first + 1);
    m_settings.SortByStart();
    m_settings.Normalise(true);
    RefillPatternList(0);
    // Sorting and normalising can change the entry's line number, so it is found again by its
    // start.
    SelectEntryByStart(first);
}

void CSelectAutoDrumPtrnModel::SetEnd(int32_t end) {
    m_settings.Select(m_selectedLine);
    CDrumStyle* selected = m_settings.GetSelectedEntry();
    if (!m_controls.endShown || selected == nullptr)
        return;
    const int32_t last =
        std::clamp(end, m_controls.endMin, std::max(m_controls.endMin, m_controls.endMax)) - 1;
    // Read before it is overwritten, to tell lengthening from shortening. With 1 - 4 followed by 5
    // - 8, an end of 6 moves the next entry's start to 7; when shortening, the next entry is left
    // alone.
    const int32_t oldLast = selected->GetLastMeasure();
    selected->SetLastMeasure(last);
    // Lengthened: the next entry starts after the new end.
    if (CDrumStyle* next = m_settings.GetNextOfSelected(); next != nullptr && last > oldLast)
        next->SetFirstMeasure(last + 1);
    m_settings.Normalise(true);
    RefillPatternList(0);
}

void CSelectAutoDrumPtrnModel::RefillPatternList(int delta) {
    const int count = m_settings.GetCount();
    int line = m_selectedLine < 0 ? 0 : m_selectedLine;
    if (line > count - 1)
        line = count - 1;
    SelectLine(line + delta);
}

void CSelectAutoDrumPtrnModel::SelectEntryByStart(int32_t first) {
    int index = 0;
    for (const CDrumStyle& entry : m_settings.GetEntries()) {
        if (entry.GetFirstMeasure() == first) {
            SelectLine(index);
            return;
        }
        ++index;
    }
    // No entry starts at the measure: the present selection stays and only the controls are
    // refreshed.
    UpdateControls();
}

void CSelectAutoDrumPtrnModel::UpdateControls() {
    // Starting from the defaults hides whatever is not set below: both fields for a silence, End
    // for an open entry.
    SControls controls;
    const CDrumStyle* selected = m_settings.GetSelectedEntry();
    if (selected != nullptr && !selected->IsSilence()) {
        // Adding 1 for the 1-based controls is done in 64 bits, as a bound of INT32_MAX would
        // overflow.
        const int64_t upper = int64_t(m_settings.GetBeginUpperBound()) + 1;
        controls.beginShown = true;
        controls.beginMin =
            int32_t(std::min<int64_t>(int64_t(m_settings.GetBeginLowerBound()) + 1, INT32_MAX));
        controls.beginMax = int32_t(std::clamp<int64_t>(upper, INT32_MIN, INT32_MAX));
        if (!selected->IsOpen()) {
            controls.endShown = true;
            // The end may not come before the entry's own start: for measures 4 to 7 in the list,
            // Begin shows 5, End shows 8 and End's minimum is 5.
            controls.endMin = int32_t(std::min<int64_t>(int64_t(selected->GetFirstMeasure()) + 1, INT32_MAX));
            controls.endMax = controls.beginMax;
            controls.end = int32_t(std::min<int64_t>(int64_t(selected->GetLastMeasure()) + 1, INT32_MAX));
        }
    }
    if (selected != nullptr)
        controls.begin = int32_t(std::min<int64_t>(int64_t(selected->GetFirstMeasure()) + 1, INT32_MAX));
    controls.swapPreviousEnabled = !m_settings.IsFirstSelected();
    controls.swapNextEnabled = !m_settings.IsLastOrNoneSelected();
    m_controls = controls;
}

// ---- The part list

void CSelectAutoDrumPtrnModel::SelectPart(int index) {
    // An index out of range leaves an earlier choice alone and falls back on the first part only
    // when none was chosen yet. Without parts the value stays -1.
    if (index >= 0 && index < int(m_partLines.size()))
        m_drumPart = index;
    else if (m_drumPart < 0 && !m_partLines.empty())
        m_drumPart = 0;
}
