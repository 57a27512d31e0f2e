#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "score/instruments/InstrumentTable.h"

// What the instrument templates dialog edits and decides, without a window: a copy of an instrument table,
// the rows' voice colours (which reach the table only on OK), the selected row, and the one cell editor that
// may be open. The dialog shows this state and passes the user's actions in.
class CInstrumentTemplatesModel {
public:
    // The four columns of the list.
    enum Column { ColumnName = 0, ColumnAbbreviation = 1, ColumnInstrument = 2, ColumnTranspose = 3 };
    // The in-place editors: the name/abbreviation edit (1153), the program lists of ordinary (1137) and drum
    // (1144) templates, and the transposition list (1142).
    enum Editor { NoEditor, NameEdit, AbbreviationEdit, ProgramList, DrumList, TransposeList };
    // What OK and Cancel did: an editor was closed (the dialog stays open), or the dialog closes.
    enum Outcome { Stay, Close };

    static constexpr int kTransposeRange = 24; // the transposition list runs from 24 down to -24
    static constexpr int kProgramCount = 128;

    explicit CInstrumentTemplatesModel(const CInstrumentTable& table);

    // Opening: the initial row is selected (clamped into the table); with addOnOpening Add runs at once.
    void Open(int initialRow, bool addOnOpening);

    const CInstrumentTable& GetTable() const { return m_table; }
    int GetRowCount() const { return int(m_colours.size()); }
    // The row's colour as the strip shows it (0x00BBGGRR); 0 outside the rows.
    uint32_t GetRowColour(int row) const;
    // A colour chosen in the strip; the table keeps its own until OK.
    void SetRowColour(int row, uint32_t colour);

    // -1 when no row is selected (also while a cell is edited).
    int GetSelectedRow() const { return m_selected; }
    void SelectRow(int row);

    // ---- Row texts, column by column
    std::string GetCellText(int row, int column) const;
    // The instrument column of a drum template is drawn in red.
    bool IsCellRed(int row, int column) const;

    // ---- Cell editing
    // The editor a click on the cell opens: none for the transposition of a drum template.
    Editor EditorFor(int row, int column) const;
    // Selects the row and opens the cell's editor (after committing an open one); the editor opened.
    Editor BeginEdit(int row, int column);
    Editor GetOpenEditor() const { return m_editor; }
    int GetEditRow() const { return m_editRow; }
    int GetEditColumn() const { return m_editColumn; }
    // The longest text the open edit takes: 25 for names, 11 for abbreviations.
    int GetEditLimit() const;
    // The value the open editor starts with: the edit's text, or the list position (program, or 24 minus
    // the transposition; -1 when the stored value has no position in the list).
    std::string GetEditText() const;
    int GetEditPosition() const;
    // Commits a text into the open name or abbreviation edit. False, with the editor left open and the
    // table unchanged, when Windows-1252 cannot hold the text.
    bool CommitText(std::string_view text);
    // Commits a list position into the open program or transposition list; a position outside the list
    // changes nothing. The editor closes.
    void CommitPosition(int position);
    // Closes the open editor without storing it.
    void CancelEdit();
    bool CanAdd() const;

    // ---- Buttons
    // Add: a fresh template ("Piano", "Pia", program 0, no transposition, black), selected, its name cell
    // opened. False when the table is full.
    bool Add();
    // Default and Reset Default drop an open editor unstored, and then keep the selected row when it is at
    // least 1 and below the new count, else select row 0.
    // Default: the user's templates, else the built-in ones (which then become the user's file).
    void LoadDefault();
    // Reset Default: the built-in templates, which become the user's file.
    void ResetDefault();
    // A change of instrument set (0..5) or drum set (6..11); the rows keep their colours.
    void SetInstrumentSet(int set);
    void SetDrumSet(int set);

    // OK with nothing open: every row's colour goes into its template, the selected template's name is
    // kept, and with saveAsUser the table becomes the user's "instemp.def". Close.
    // OK with an editor open: the caller commits the editor instead and the dialog stays (Stay).
    Outcome Ok(bool saveAsUser);
    // Cancel with an editor open closes the editor only (Stay); otherwise Close.
    Outcome Cancel();

    // After OK: whether a row was selected, and that template's name.
    bool HasSelectedTemplate() const { return m_hasSelectedName; }
    const std::string& GetSelectedTemplateName() const { return m_selectedName; }

private:
    // The rows from the table's colours; the selection stays when it is at least 1 and below the count,
    // else row 0 is selected.
    void RebuildRowsFromTable();
    // Forgets the open editor without storing it or selecting its row.
    void DropEdit();

    CInstrumentTable m_table;
    std::vector<uint32_t> m_colours;
    int m_selected = -1;
    Editor m_editor = NoEditor;
    int m_editRow = -1;
    int m_editColumn = -1;
    bool m_hasSelectedName = false;
    std::string m_selectedName;
};

// The geometry of the list and the colour strip, in pixels: column edges from the header labels, the cell
// editor's rectangle, the strip's rows and swatches.
struct SVoiceColorsRect {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const SVoiceColorsRect&) const = default;
};

namespace VoiceColorsGeometry {
// The column edges of the cell editors, in dialog units from the list's left edge.
constexpr int kColumnEdges[3] = {85, 125, 203};

// The column under x (pixels from the list's left edge), given the three edges in pixels.
int ColumnAt(int x, const int edges[3]);
// The cell of a row (its rectangle in the list) and a column, given the three edges in pixels.
SVoiceColorsRect CellRect(const SVoiceColorsRect& row, int column, const int edges[3]);
// The editor over a cell: grown by 2 pixels above and below, narrowed by 1 on the right, moved 2 left.
SVoiceColorsRect EditorRect(const SVoiceColorsRect& cell);
// The text area of a drawn column: from the label's left + 2 to the next label's left - 2 (the last one to
// the list's width - 2); labelLefts holds the four labels' left edges relative to the list.
SVoiceColorsRect DrawnColumnRect(const SVoiceColorsRect& row, int column, const int labelLefts[4],
                                 int listWidth);
// The strip row under y (pixels from the strip's top): the list's top row + y / row height; -1 outside
// the rows or the strip.
int StripRowAt(int y, int topRow, int rowHeight, int rowCount, int stripHeight);
// The swatch of the k-th visible row (k from 0): x from 4 to the strip's width - 4, y from the row's top + 3
// to its bottom + 1. Empty when the row does not lie wholly within the strip's height.
SVoiceColorsRect SwatchRect(int k, int rowHeight, int stripWidth, int stripHeight);
} // namespace VoiceColorsGeometry
