#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One staff of the score as the System Manager lists it (in memory only).
struct SStaffRow {
    // The staff's row in its part's grid (ossia staves count), which names the staff to the editor.
    int gridRow = -1;
    std::string name;
    std::string abbreviation;
    // The staff's entry in the score's instrument table.
    int32_t templateIndex = 0;
    // The General MIDI program of each voice.
    std::array<int32_t, 4> programs{};
    // The staff has a line in the current printed system / shows in some system of the part.
    bool inSystem = false;
    bool inPart = false;
    // The voices that hold notes in the part / in the current printed system.
    std::array<bool, 4> voiceUsedPart{};
    std::array<bool, 4> voiceUsedSystem{};
};

// An instrument of the score's instrument table offered by the name editor.
struct SInstrumentChoice {
    std::string name;
    std::string abbreviation;
    int32_t templateIndex = 0;
    std::array<int32_t, 4> programs{};
};

// What the editor reads for the dialog: the regular staves of every part (parts in score order), which
// part is current, the instrument table's entries and the 128 program names of its instrument set.
struct SSystemDlgInputs {
    std::vector<std::vector<SStaffRow>> parts;
    int currentPart = 0;
    std::vector<SInstrumentChoice> instruments;
    std::vector<std::string> programNames;
};

// What an apply changes, for the editor to carry out (one row per regular staff of the current part).
struct SSystemManagerPlan {
    // The scope codes of the "Apply To" combo.
    enum Scope : int32_t { System = 128, SystemOn = 4, ScorePart = 32, SuperSystem = 8, All = 16 };
    Scope scope = All;
    bool visibility = false;
    bool names = false;
    bool voices = false;
    struct SRow {
        int gridRow = -1;
        std::string name;
        std::string abbreviation;
        int32_t templateIndex = 0;
        std::array<int32_t, 4> programs{};
        // The row's box is ticked (shown in the scope's range) and which voices keep their notes.
        bool ticked = false;
        std::array<bool, 4> voiceKept{true, true, true, true};
    };
    std::vector<SRow> rows;
};

// The System Manager without a window: the rows of every part, the Active and Super modes with their rights,
// the scopes, the in-place editors' rules, the row and voice check boxes, the enabling of the buttons and the
// plan an apply carries out. Tables have no fixed staff limit.
class CSystemDlgModel {
public:
    enum Mode { Active = 0, Super = 1 };
    enum Editor { NoEditor = 0, NameEditor, AbbreviationEditor, VoiceEditor };
    // Score-wide row flags: ticked, not in the current part, check box disabled.
    static constexpr uint8_t kTicked = 0x01, kOtherPart = 0x10, kCheckDisabled = 0x20;
    // Texts longer than this are cut to their first 14 characters and "." for the abbreviation.
    static constexpr size_t kLongName = 16;
    static constexpr int kNameLimit = 127, kAbbreviationLimit = 15;
    static constexpr uint32_t kTextNoRowTicked = 167, kTextDataLoss = 47;

    struct SRights {
        bool visibility, voiceChecks, names, voiceInstruments, insertAbove, insertBelow, remove;
        bool visibilityBox, namesBox, voicesBox;
    };
    static const std::array<const char*, 5> kScopeNames;
    static const std::array<SSystemManagerPlan::Scope, 5> kScopeCodes;

    explicit CSystemDlgModel(SSystemDlgInputs inputs, Mode mode = Active);
    // Load: the rows and flags read again from new inputs (after navigation, an apply or an insertion). The
    // pending changes, staff-removed flag and voice-kept flags start afresh; mode, scope and boxes stay.
    void Load(SSystemDlgInputs inputs);

    const SSystemDlgInputs& GetInputs() const { return m_inputs; }
    Mode GetMode() const { return m_mode; }
    void SetMode(Mode mode);
    int GetScopeIndex() const { return m_scope; }
    SSystemManagerPlan::Scope GetScope() const { return kScopeCodes[size_t(m_scope)]; }
    void SetScopeIndex(int index);
    SRights GetRights() const;

    // ---- The list: every regular staff of the score, parts in score order
    int GetListCount() const { return int(m_flags.size()); }
    // The first list row of the current part and its row count.
    int GetFirstRow() const { return m_firstRow; }
    int GetPartRowCount() const { return int(m_rows.size()); }
    // The row of the current part at a list row, or -1 for a row of another part.
    int PartRowOf(int listRow) const;
    uint8_t GetFlags(int listRow) const;
    // The row's text: "\t" name, abbreviation and the four voice instruments, tab-separated; a voice cell
    // stays empty for a voice not used (in the part in the Super mode, in the system in the Active mode).
    // Rows of other parts show their names only.
    std::string GetRowText(int listRow) const;
    // The list row is enabled: a row of the current part.
    bool IsRowEnabled(int listRow) const { return PartRowOf(listRow) >= 0; }
    int GetSelectedRow() const { return m_selected; }
    void SelectRow(int listRow);
    const SStaffRow& GetPartRow(int row) const { return m_rows[size_t(row)]; }

    // ---- In-place editing (columns: 1 name, 2 abbreviation, 3..6 voices)
    Editor EditorFor(int listRow, int column) const;
    // The name editor's items: the distinct names of the part's rows (case-insensitive, first kept) and then
    // every name of the instrument table.
    std::vector<std::string> GetNameChoices() const;
    void CommitName(int row, const std::string& text);
    void CommitAbbreviation(int row, const std::string& text);
    void CommitVoice(int row, int voice, int32_t program);

    // ---- Check boxes
    // A row's box: ticked state, and whether it may be clicked.
    bool IsRowChecked(int listRow) const {
        return (GetFlags(listRow) & kTicked) != 0 && PartRowOf(listRow) >= 0;
    }
    bool IsRowCheckEnabled(int listRow) const;
    // A click on a row's box: the row is selected and its in-system flag flipped (Active mode only).
    void ToggleRow(int listRow);
    // The selected row's voice boxes: shown flags and whether they may be clicked.
    bool AreVoiceChecksEnabled() const;
    bool IsVoiceKept(int row, int voice) const;
    void SetVoiceKept(int row, int voice, bool kept);

    // ---- Apply boxes and buttons
    bool applyVisibility = false;
    bool applyNames = false;
    bool applyVoices = false;
    // "Part names" also sets "Voices" to its own state.
    void SetApplyNames(bool on);
    // Each box stays ticked only while its right allows it.
    void LimitApplyBoxes();
    bool HasChangesPending() const { return m_changesPending; }
    bool IsStaffRemoved() const { return m_staffRemoved; }
    bool CanApply() const { return applyVisibility || applyNames || applyVoices || m_changesPending; }
    bool CanApplyToNew() const;
    bool CanInsert(bool below) const;
    bool CanRemove() const;
    // The position of the selected row in the current part, or -1.
    int GetSelectedPartRow() const { return PartRowOf(m_selected); }

    // ---- Apply
    // The message that stops an apply (167 when "Visibility" is ticked and no row is), else 0.
    uint32_t CheckApply() const;
    // OK asks about losing notes: "Visibility" ticked, a staff removed and the warning preference on.
    bool NeedsDataLossPrompt(bool warningPreference) const {
        return applyVisibility && m_staffRemoved && warningPreference;
    }
    SSystemManagerPlan BuildPlan() const;
    // The plan for a new document: in the Active mode the in-part flags become the in-system flags, and
    // "Part names" is on.
    SSystemManagerPlan BuildNewDocumentPlan() const;
    // After an apply: nothing pending.
    void ClearPending() {
        m_changesPending = false;
        m_staffRemoved = false;
    }
    // A new staff's row (after an insertion and reload) is ticked as a toggle and "Visibility" ticked.
    void MarkInserted(int partRow);

    // "Name" of 16 characters or more: its first 14 characters and ".".
    static std::string AbbreviationOf(const std::string& name);
    // The program name of a voice cell ("" outside 0..127 or without names).
    std::string ProgramName(int32_t program) const;

private:
    void MarkRows();
    bool IsTickedInMode(const SStaffRow& row) const { return m_mode == Super ? row.inPart : row.inSystem; }

    SSystemDlgInputs m_inputs;
    // The current part's rows (the edited model), with their state.
    std::vector<SStaffRow> m_rows;
    std::vector<bool> m_hasIndexAsRead;
    std::vector<std::array<bool, 4>> m_voiceKept;
    std::vector<uint8_t> m_flags;
    int m_firstRow = 0;
    int m_selected = -1;
    Mode m_mode = Active;
    int m_scope = 4;
    bool m_changesPending = false;
    bool m_staffRemoved = false;
};
