/*
 * Holds the edit state of an instrument table and does the pixel arithmetic for its list and
 * colour strip. The model works on its own table copy: texts, programs and transpositions are
 * written when an editor is committed, while colours wait in a parallel vector until Ok copies
 * them over. That vector also defines the row count, so it has to keep one entry per table entry.
 * An open editor takes the place of the selection: BeginEdit clears the selected row and
 * CancelEdit restores it. The geometry functions work only from their arguments.
 */
#include "ui/instruments/InstrumentTemplatesModel.h"

#include <algorithm>
#include <cstdio>

// No row is selected yet after construction; Open makes the first selection.
CInstrumentTemplatesModel::CInstrumentTemplatesModel(const CInstrumentTable& table) : m_table(table) {
    for (int i = 0; i < m_table.GetCount(); ++i)
        m_colours.push_back(m_table.GetColour(i));
}

void CInstrumentTemplatesModel::Open(int initialRow, bool addOnOpening) {
    // std::clamp needs its lower bound not above its upper one, so an empty table is handled
    // apart. With 3 rows, an initial row of 9 selects row 2.
    SelectRow(GetRowCount() > 0 ? std::clamp(initialRow, 0, GetRowCount() - 1) : -1);
    if (addOnOpening)
        Add();
}

uint32_t CInstrumentTemplatesModel::GetRowColour(int row) const {
    return row >= 0 && row < GetRowCount() ? m_colours[size_t(row)] : 0;
}

void CInstrumentTemplatesModel::SetRowColour(int row, uint32_t colour) {
    // The mask clears the top byte: 0xFF102030 is kept as 0x00102030.
    if (row >= 0 && row < GetRowCount())
        m_colours[size_t(row)] = colour & 0x00FFFFFF;
}

void CInstrumentTemplatesModel::SelectRow(int row) {
    m_selected = row >= 0 && row < GetRowCount() ? row : -1;
}

std::string CInstrumentTemplatesModel::GetCellText(int row, int column) const {
    if (!m_table.IsValidIndex(row))
        return {};
    switch (column) {
    case ColumnName:
        return m_table.GetName(row);
    case ColumnAbbreviation:
        return m_table.GetAbbreviation(row);
    case ColumnInstrument:
        return m_table.IsDrum(row) ? m_table.GetDrumName(row) : m_table.GetProgramName(row);
    case ColumnTranspose:
        return m_table.IsDrum(row) ? std::string() : std::to_string(m_table.GetTransposition(row));
    default:
        return {};
    }
}

bool CInstrumentTemplatesModel::IsCellRed(int row, int column) const {
    return column == ColumnInstrument && m_table.IsDrum(row);
}

CInstrumentTemplatesModel::Editor CInstrumentTemplatesModel::EditorFor(int row, int column) const {
    if (!m_table.IsValidIndex(row))
        return NoEditor;
    switch (column) {
    case ColumnName:
        return NameEdit;
    case ColumnAbbreviation:
        return AbbreviationEdit;
    case ColumnInstrument:
        return m_table.IsDrum(row) ? DrumList : ProgramList;
    case ColumnTranspose:
        return m_table.IsDrum(row) ? NoEditor : TransposeList;
    default:
        return NoEditor;
    }
}

CInstrumentTemplatesModel::Editor CInstrumentTemplatesModel::BeginEdit(int row, int column) {
    // An editor still open here is closed without storing, so its value has to be committed before
    // this call.
    CancelEdit();
    SelectRow(row);
    const Editor editor = EditorFor(row, column);
    // A cell without an editor, such as a drum template's transposition, still leaves its row
    // selected.
    if (editor == NoEditor)
        return NoEditor;
    m_editor = editor;
    m_editRow = row;
    m_editColumn = column;
    // While a cell is edited the list shows no selection; ending the edit selects the row again.
    m_selected = -1;
    return editor;
}

int CInstrumentTemplatesModel::GetEditLimit() const {
    if (m_editor == NameEdit)
        return int(CInstrumentTable::kMaxNameBytes);
    if (m_editor == AbbreviationEdit)
        return int(CInstrumentTable::kMaxAbbreviationBytes);
    return 0;
}

std::string CInstrumentTemplatesModel::GetEditText() const {
    if (m_editor == NameEdit)
        return m_table.GetName(m_editRow);
    if (m_editor == AbbreviationEdit)
        return m_table.GetAbbreviation(m_editRow);
    return {};
}

int CInstrumentTemplatesModel::GetEditPosition() const {
    // Stays -1 when no editor with a list is open. The transposition list runs downwards, so +24
    // is position 0, 0 is position 24 and -12 is position 36.
    int position = -1;
    if (m_editor == ProgramList || m_editor == DrumList)
        position = m_table.GetProgram(m_editRow);
    else if (m_editor == TransposeList)
        position = kTransposeRange - m_table.GetTransposition(m_editRow);
    const int count = m_editor == TransposeList ? 2 * kTransposeRange + 1 : kProgramCount;
    return position >= 0 && position < count ? position : -1;
}

bool CInstrumentTemplatesModel::CommitText(std::string_view text) {
    bool stored = false;
    if (m_editor == NameEdit)
        stored = m_table.SetName(m_editRow, text);
    else if (m_editor == AbbreviationEdit)
        stored = m_table.SetAbbreviation(m_editRow, text);
    else
        return false;
    if (stored)
        CancelEdit();
    return stored;
}

// Reverses the mapping of GetEditPosition: position 36 stores 24 - 36 = -12. A position of -1
// (nothing chosen) keeps the stored value but still closes the editor.
void CInstrumentTemplatesModel::CommitPosition(int position) {
    if (m_editor == ProgramList || m_editor == DrumList) {
        if (position >= 0 && position < kProgramCount)
            m_table.SetProgram(m_editRow, position);
    } else if (m_editor == TransposeList) {
        if (position >= 0 && position <= 2 * kTransposeRange)
            m_table.SetTransposition(m_editRow, kTransposeRange - position);
    } else {
        return;
    }
    CancelEdit();
}

void CInstrumentTemplatesModel::CancelEdit() {
    if (m_editor == NoEditor)
        return;
    // The row is copied first because the fields are reset before SelectRow needs it.
    const int row = m_editRow;
    m_editor = NoEditor;
    m_editRow = -1;
    m_editColumn = -1;
    SelectRow(row);
}

bool CInstrumentTemplatesModel::CanAdd() const {
    return m_editor == NoEditor && m_table.GetCount() < CInstrumentTable::kMaxEntries;
}

bool CInstrumentTemplatesModel::Add() {
    CancelEdit();
    const int row = m_table.AddEntry();
    if (row < 0)
        return false;
    // The abbreviation is the name's first three characters ("Pia" for "Piano").
    const std::string name = m_table.GetName(row);
    // Counts characters, not bytes: after each lead byte the inner loop takes in the UTF-8
    // continuation bytes (10xxxxxx), so no character is split. "Éva" gives a cut of 4 bytes; a
    // shorter name is taken whole.
    size_t cut = 0;
    for (int characters = 0; cut < name.size() && characters < 3; ++characters) {
        ++cut;
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            ++cut;
    }
    m_table.SetAbbreviation(row, name.substr(0, cut));
    m_table.SetDrum(row, false);
    // Appending the colour relies on the new entry being the table's last. Without it GetRowCount
    // would fall short, and closing the name editor could not select the new row.
    m_colours.push_back(0);
    BeginEdit(row, ColumnName);
    return true;
}

void CInstrumentTemplatesModel::RebuildRowsFromTable() {
    // Read before the colours change. On an empty table the fallback to row 0 ends as -1, because
    // SelectRow checks the new count.
    const int selected = m_selected;
    m_colours.clear();
    for (int i = 0; i < m_table.GetCount(); ++i)
        m_colours.push_back(m_table.GetColour(i));
    SelectRow(selected >= 1 && selected < GetRowCount() ? selected : 0);
}

// Unlike CancelEdit this leaves the selection at -1, so a rebuild that follows a dropped editor
// selects row 0.
void CInstrumentTemplatesModel::DropEdit() {
    m_editor = NoEditor;
    m_editRow = -1;
    m_editColumn = -1;
}

void CInstrumentTemplatesModel::LoadDefault() {
    DropEdit();
    if (!m_table.LoadUserFile()) {
        m_table.LoadDefaults();
        m_table.SaveUserFile();
    }
    // Replaces the colour vector as well, so strip colours not yet stored by Ok are lost.
    RebuildRowsFromTable();
}

void CInstrumentTemplatesModel::ResetDefault() {
    DropEdit();
    m_table.LoadDefaults();
    m_table.SaveUserFile();
    RebuildRowsFromTable();
}

void CInstrumentTemplatesModel::SetInstrumentSet(int set) {
    m_table.SetInstrumentSet(std::clamp(set, 0, 5));
}

void CInstrumentTemplatesModel::SetDrumSet(int set) {
    m_table.SetDrumSet(std::clamp(set, 6, 11));
}

CInstrumentTemplatesModel::Outcome CInstrumentTemplatesModel::Ok(bool saveAsUser) {
    if (m_editor != NoEditor)
        return Stay;
    // Colours go in before the save below, so that the user's file receives them too.
    for (int row = 0; row < GetRowCount(); ++row)
        m_table.SetColour(row, m_colours[size_t(row)]);
    m_hasSelectedName = m_selected >= 0;
    m_selectedName = m_hasSelectedName ? m_table.GetName(m_selected) : std::string();
    if (saveAsUser)
        m_table.SaveUserFile(); // a failed save is not reported
    return Close;
}

CInstrumentTemplatesModel::Outcome CInstrumentTemplatesModel::Cancel() {
    if (m_editor != NoEditor) {
        CancelEdit();
        return Stay;
    }
    return Close;
}

namespace VoiceColorsGeometry {

// An edge belongs to the column on its right: with edges 100, 150 and 240, x = 149 gives column 1
// and x = 150 gives column 2. A negative x gives column 0.
int ColumnAt(int x, const int edges[3]) {
    int column = 0;
    while (column < 3 && x >= edges[column])
        ++column;
    return column;
}

SVoiceColorsRect CellRect(const SVoiceColorsRect& row, int column, const int edges[3]) {
    column = std::clamp(column, 0, 3);
    SVoiceColorsRect cell = row;
    cell.left = row.left + (column == 0 ? 0 : edges[column - 1]);
    cell.right = column == 3 ? row.right : row.left + edges[column];
    return cell;
}

// A cell {100, 20, 150, 36} gives {98, 18, 147, 38}: the width goes from 50 to 49, the height from
// 16 to 20.
SVoiceColorsRect EditorRect(const SVoiceColorsRect& cell) {
    return {cell.left - 2, cell.top - 2, cell.right - 1 - 2, cell.bottom + 2};
}

SVoiceColorsRect DrawnColumnRect(const SVoiceColorsRect& row, int column, const int labelLefts[4],
                                 int listWidth) {
    column = std::clamp(column, 0, 3);
    SVoiceColorsRect area = row;
    area.left = row.left + labelLefts[column] + 2;
    // The last column has no next label, so the list's width bounds it and labelLefts[4] is not
    // read.
    area.right = row.left + (column == 3 ? listWidth : labelLefts[column + 1]) - 2;
    area.top = row.top + 2;
    return area;
}

int StripRowAt(int y, int topRow, int rowHeight, int rowCount, int stripHeight) {
    // Negative y is refused up front because integer division rounds towards zero: -5 / 16 would
    // be 0 and hit the top row.
    if (y < 0 || y >= stripHeight || rowHeight <= 0)
        return -1;
    const int row = topRow + y / rowHeight;
    return row >= 0 && row < rowCount ? row : -1;
}

SVoiceColorsRect SwatchRect(int k, int rowHeight, int stripWidth, int stripHeight) {
    const int top = k * rowHeight;
    const int bottom = top + rowHeight;
    // With a row height of 16, k = 2 spans 32 to 48: a strip 48 high gets a swatch from 35 to 49,
    // one 47 high gets none.
    if (k < 0 || rowHeight <= 0 || bottom > stripHeight)
        return {};
    return {4, top + 3, stripWidth - 4, bottom + 1};
}

} // namespace VoiceColorsGeometry
