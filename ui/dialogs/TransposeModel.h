#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTransposeRangeModel;
class CTransposeTypeModel;
class IPropertiesOwner;

// What the Transpose sheet shows and decides, without a window: the remembered settings, the Type page with
// its kind of change, key or clef, movement and amounts, and the Limits page with its measure range, staff
// and voice. The Qt pages (TransposeSheet.h) only show these models and pass the user's clicks on.

// The remembered choices of the Transpose command, kept in the program settings 784 to 789.
struct TransposeSettings {
    static constexpr int32_t kSettingFlags = 784, kSettingKind = 785, kSettingMovement = 786,
                             kSettingHalfSteps = 787, kSettingOctaves = 788, kSettingStrategy = 789;
    // The bits of the flag word.
    static constexpr int32_t kFlagEnharmonic = 1, kFlagAdjustStems = 2, kFlagTransposeSymbols = 4,
                             kFlagAskForChord = 8, kFlagMoveRests = 16;

    // Kept and stored, with no effect on the transposition.
    bool enharmonic = false;
    bool adjustStems = true;
    bool transposeSymbols = true;
    bool askForChord = false;
    bool moveRests = false;
    int32_t kind = 1;
    int32_t movement = 2;
    int32_t halfSteps = 0;
    int32_t octaves = 0;
    int32_t strategy = 1;

    // Reads the six settings. The strategy is at most 1; a kind or movement the sheet cannot show takes
    // its default, a negative strategy becomes 0.
    void Load(const IPropertiesOwner& settings);
    // Stores the six settings; the flag word is written as 0 first and then rebuilt from the five flags.
    void Save(IPropertiesOwner& settings) const;
    // The Type page's values into the settings (the hidden enharmonic flag stays).
    void FromPage(const CTransposeTypeModel& page);
    // The settings into the Type page.
    void ToPage(CTransposeTypeModel& page) const;
    int32_t GetFlagWord() const;
};

// The Type page: the kind of change (clef, key, pitch), the clef or key chosen on the scroll bar, the
// movement of the notes for a key change, the half steps and octaves, and the options.
class CTransposeTypeModel {
public:
    enum Kind : int32_t { KindClef = 0, KindKey = 1, KindPitch = 2 };
    // The movement of the notes for a key change; 0 keeps them.
    enum Movement : int32_t { MoveNone = 0, MoveUp = 1, MoveDown = -1, MoveClosest = 2 };
    // What the scroll bar chooses: nothing yet, a clef 1..9 or a key -7..7 (the position is minus the key).
    enum class ScrollMode { None, Clef, Key };
    enum ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbTrack, ThumbPosition };
    static constexpr int32_t kMinHalfSteps = -12, kMaxHalfSteps = 12;
    static constexpr int32_t kMinOctaves = -2, kMaxOctaves = 2;
    static constexpr int32_t kMinClef = 1, kMaxClef = 9;
    static constexpr int32_t kMinKey = -7, kMaxKey = 7;
    // The strategy combo's rows.
    static constexpr int32_t kStrategyCount = 2;
    static const char* const kStrategyNames[kStrategyCount];

    // The Limits page whose staff choice follows the kind (may be null).
    explicit CTransposeTypeModel(CTransposeRangeModel* limits = nullptr);

    // The bound values (TransposeSettings::ToPage puts them in).
    int32_t kind = KindKey;
    int32_t movement = MoveClosest;
    int32_t halfSteps = 0;
    int32_t octaves = 0;
    bool adjustStems = true;
    bool moveRests = false;
    bool transposeSymbols = true;
    bool askForChord = false;
    int32_t strategy = 1;

    // The key and clef in force where the transposition starts, before the page opens.
    void SetStart(int32_t key, int32_t clef);
    // Opening: the movement shown, the scroll bar in the mode of the kind, the key and clef remembered for
    // their kinds, the staff choice remembered for Key ("All Parts") and for Clef (currentStaffChoice: the
    // editor's staff index + 1, 1 without one), the Limits page's staff choice set for the kind.
    void Open(int32_t currentStaffChoice);

    // ---- The user's actions
    void ChooseKind(int32_t kind);
    void SetMoveNotes(bool checked);
    // Closest, Up or Down clicked (MoveClosest, MoveUp, MoveDown).
    void ChooseMovement(int32_t radio);
    void Scroll(ScrollCode code, int32_t thumb = 0);
    void SetTransposeSymbols(bool checked) { transposeSymbols = checked; }
    // The two edits' texts; false (nothing taken) when one holds no whole number. Values outside the spin
    // ranges are taken as typed and clamped after OK.
    bool ReadEdits(const std::string& halfStepsText, const std::string& octavesText);
    // After OK: the octaves and half steps clamped to their ranges.
    void ClampAmounts();

    // ---- What the page shows
    bool IsMoveNotesChecked() const { return m_moveNotes; }
    // The radio checked among Closest, Up and Down (MoveNone: none).
    int32_t GetMovementRadio() const { return m_radio; }
    ScrollMode GetScrollMode() const { return m_scrollMode; }
    int32_t GetScrollMin() const;
    int32_t GetScrollMax() const;
    int32_t GetScrollPosition() const { return m_scrollPosition; }
    // The key and clef chosen: from the scroll bar while it is in their mode, else the remembered one.
    int32_t GetKey() const;
    int32_t GetClef() const;
    int32_t GetStartKey() const { return m_startKey; }
    int32_t GetStartClef() const { return m_startClef; }
    // The major and minor tonic names of a key -7..7 ("" outside).
    static std::string MajorName(int32_t key);
    static std::string MinorName(int32_t key);

    // ---- Enabling
    bool AreKeyLabelsEnabled() const { return kind != KindPitch; }
    bool IsScrollBarEnabled() const { return kind != KindPitch; }
    bool AreOctavesEnabled() const { return kind == KindClef; }
    bool IsMoveNotesEnabled() const { return kind == KindKey; }
    bool AreMovementRadiosEnabled() const { return kind == KindKey && m_moveNotes; }
    bool AreHalfStepsEnabled() const { return kind == KindPitch; }
    bool IsAskForChordEnabled() const { return transposeSymbols; }

private:
    void SetScrollMode(ScrollMode mode, int32_t position);
    // The movement from the check box and the radios; none checked checks Closest.
    void ReadMovement();

    CTransposeRangeModel* m_limits;
    bool m_moveNotes = true;
    int32_t m_radio = MoveClosest;
    ScrollMode m_scrollMode = ScrollMode::None;
    int32_t m_scrollPosition = 0;
    int32_t m_startKey = 0;
    int32_t m_startClef = 1;
    int32_t m_rememberedKey = 0;
    int32_t m_rememberedClef = 1;
    int32_t m_keyStaffChoice = 0;
    int32_t m_clefStaffChoice = 1;
};

// The Limits page: which measures (the entire score, the selected area or the measures "from" ...
// "through"), which staff of the current part and which voice.
class CTransposeRangeModel {
public:
    enum Range : int32_t { RangeEntireScore = 0, RangeSelectedArea = 1, RangeMeasures = 2 };
    static constexpr int32_t kVoiceRows = 5; // "All Voices", "Voice 1" .. "Voice 4"

    // The score's first and last measure numbers, the staff names of the current part in staff order, and
    // the selection's first and last measure numbers when a selection is handed over.
    void SetScore(int32_t firstNumber, int32_t lastNumber, std::vector<std::string> staffNames);
    void SetSelection(int32_t firstNumber, int32_t lastNumber);
    // The Type page, whose kind decides whether a voice can be chosen.
    void SetTypePage(const CTransposeTypeModel* type) { m_type = type; }

    // Opening: Selected Area with the selection's numbers when there is one, else Entire Score with the
    // score's; the enabling applied.
    void Open();
    // The user's actions; each re-applies the enabling. Selected Area without a selection is refused.
    void ChooseRange(int32_t range);
    void ChoosePart(int32_t choice);
    void ChooseVoice(int32_t choice);
    // Numbers typed into "from" and "through", taken as they are; OK checks them.
    void SetTypedFrom(int32_t from) { m_from = from; }
    void SetTypedThrough(int32_t through) { m_through = through; }
    // A Part Voice that cannot be chosen goes back to "All Voices".
    void ApplyEnabling();
    // OK: the edits' texts checked (from within first..last, through within from..last) and taken. False
    // with the standard message in message when refused.
    bool Validate(const std::string& fromText, const std::string& throughText, std::string& message);

    int32_t GetRange() const { return m_range; }
    int32_t GetFrom() const { return m_from; }
    int32_t GetThrough() const { return m_through; }
    // 0 "All Parts", n the staff n - 1.
    int32_t GetPartChoice() const { return m_part; }
    // 0 "All Voices", n voice n.
    int32_t GetVoiceChoice() const { return m_voice; }
    bool HasSelection() const { return m_hasSelection; }
    int32_t GetFirstNumber() const { return m_firstNumber; }
    int32_t GetLastNumber() const { return m_lastNumber; }
    const std::vector<std::string>& GetStaffNames() const { return m_staffNames; }
    // The Part combo's rows: "All Parts" and the staff names.
    std::vector<std::string> GetPartRows() const;
    static std::vector<std::string> GetVoiceRows();

    bool AreMeasureEditsEnabled() const { return m_range == RangeMeasures; }
    bool IsSelectedAreaEnabled() const { return m_hasSelection; }
    bool IsPartEnabled() const { return m_range != RangeSelectedArea; }
    bool IsVoiceEnabled() const;

private:
    const CTransposeTypeModel* m_type = nullptr;
    int32_t m_firstNumber = 1;
    int32_t m_lastNumber = 1;
    std::vector<std::string> m_staffNames;
    bool m_hasSelection = false;
    int32_t m_selectionFirst = 1;
    int32_t m_selectionLast = 1;
    int32_t m_range = RangeEntireScore;
    int32_t m_from = 1;
    int32_t m_through = 1;
    int32_t m_part = 0;
    int32_t m_voice = 0;
};

// What the command hands the transposition after OK.
struct STransposeRequest {
    int32_t kind = CTransposeTypeModel::KindKey;
    // Clef change: the new clef; key change: new key minus old key; pitch change: the half steps.
    int32_t amount = 0;
    // Clef change: the octaves; key and pitch change: the movement.
    int32_t direction = 0;
    bool askForChord = false;
    bool adjustStems = true;
    bool moveRests = false;
    bool transposeSymbols = true;
    int32_t strategy = 1;
    // -1 every staff, else the staff's index; -1 every voice, else 0..3.
    int32_t staff = -1;
    int32_t voice = -1;
    int32_t range = CTransposeRangeModel::RangeEntireScore;
    int32_t from = 1;
    int32_t through = 1;
};
// The request from the two pages after OK (the amounts already clamped); a key change counts from the Type
// page's start key.
STransposeRequest MakeTransposeRequest(const CTransposeTypeModel& type, const CTransposeRangeModel& limits);
