#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

class IPropertiesOwner;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabBar;

// What the editor knows of the clicked note or rest when it opens the properties dialog.
struct SStemPropInputs {
    // A chord (through one of its notes) or a rest.
    bool chord = false;
    // The clicked note's controls are offered (a chord of half-note value or shorter).
    bool note = false;
    bool noteSelected = false;
    int32_t headShape = 0;
    // Note-value code 1 (breve) .. 9, and dots 0..6.
    int32_t noteValue = 4;
    int32_t dots = 0;
    // Chord: partial beams toward the previous (0) or next (1) chord, and whether the chord is beamed.
    int32_t halfBeam = 0;
    bool beamed = false;
    // Chord: its ornament and the two ornament accidental codes (0, 0x80 sharp, 0x20 flat, 0x08 natural).
    enum Ornament { NoOrnament, UpperMordent, LowerMordent, Turn };
    Ornament ornament = NoOrnament;
    uint8_t upperAccidental = 0;
    uint8_t lowerAccidental = 0;
    // The articulations present, and their playback bytes (low 7 bits the value, bit 7 "don't use").
    bool staccato = false;
    bool tenuto = false;
    bool accents = false;
    bool fermata = false;
    uint8_t staccatoByte = 50;
    uint8_t tenutoByte = 30;
    uint8_t accentByte = 25;
    uint8_t fermataByte = 50;
};

// One page of the playback tabs: the kind's shown value within its range, and its three choices.
struct SStemPropPage {
    enum Kind { Staccato = 0, Tenuto = 1, Fermata = 2, Accents = 3 };
    Kind kind = Staccato;
    int32_t value = 0;
    bool dontUse = false;
    bool applyToAll = false;
    bool futureFiles = false;
};

// What the note and rest properties dialog shows and does, without a window: which controls it offers,
// the playback pages with their ranges and defaults, and the stored bytes after OK. The defaults live in the
// program settings (1064 tenuto, 1065 accents, 1066 fermata, 1068 staccato).
class CStemPropDlgModel {
public:
    struct SKindInfo {
        uint32_t tab;
        int32_t minimum;
        int32_t maximum;
        // Added to the stored byte's low 7 bits to give the shown value.
        int32_t offset;
        int32_t setting;
        int32_t factory;
        // String ids of the page's description, "Don't use" and "Apply to all" texts.
        uint32_t description;
        uint32_t dontUse;
        uint32_t applyToAll;
    };
    static const SKindInfo& Info(SStemPropPage::Kind kind);

    static constexpr std::array<const char*, 9> kNoteValues{"Double", "Whole", "1/2",  "1/4",  "1/8",
                                                            "1/16",   "1/32",  "1/64", "1/128"};
    static constexpr std::array<const char*, 7> kDots{"None", "1", "2", "3", "4", "5", "6"};
    static constexpr std::array<const char*, 2> kHalfBeams{"Left beam", "Right Beam"};
    static constexpr std::array<const char*, 6> kHeadShapes{"Default",     "Full triangle", "Empty Triangle",
                                                            "FullDiamond", "EmptyDiamond",  "X"};
    static constexpr std::array<const char*, 4> kAccidentals{"None", "Sharp", "Flat", "Natural"};
    static constexpr std::array<uint8_t, 4> kAccidentalCodes{0, 0x80, 0x20, 0x08};

    // settings: the program settings (may be null: the defaults' buttons then do nothing).
    CStemPropDlgModel(const SStemPropInputs& inputs, IPropertiesOwner* settings);

    const SStemPropInputs& GetInputs() const { return m_inputs; }
    // Opening: the head controls only with a note; the half-beam combo only for eighths and shorter, enabled
    // on a beamed chord; the ornament group's caption (a string id, 0 when it is hidden) and which combos it
    // shows.
    bool ShowsHeadControls() const { return m_inputs.note; }
    bool ApplySelectedEnabled() const { return m_inputs.note && m_inputs.noteSelected; }
    bool ShowsHalfBeam() const { return m_inputs.chord && m_inputs.noteValue >= 5; }
    bool HalfBeamEnabled() const { return ShowsHalfBeam() && m_inputs.beamed; }
    uint32_t OrnamentCaption() const;
    bool ShowsUpperOrnament() const;
    bool ShowsLowerOrnament() const;

    // The edited values: combo indices and check states.
    int noteValueIndex = 3;
    int dotsIndex = 0;
    int halfBeamIndex = 0;
    int headShapeIndex = 0;
    bool applyToSimilar = false;
    bool applyToSelected = false;
    int upperIndex = 0;
    int lowerIndex = 0;

    // The pages, in the order Staccato, Tenuto, Accents (a chord) then Fermata; the page shown.
    const std::vector<SStemPropPage>& GetPages() const { return m_pages; }
    int GetCurrentPage() const { return m_current; }
    void SelectPage(int index);
    const SStemPropPage* GetShownPage() const;
    // The shown page's articulation is on the symbol: its slider and buttons work.
    bool PageEnabled() const;
    // ... and its slider, edit and "%" label also need "Don't use" clear.
    bool SliderEnabled() const;
    // The slider runs from the minimum to the maximum; for the fermata the other way round.
    int32_t GetSliderPosition() const;
    void MoveSlider(int32_t position);
    void SetDontUse(bool on);
    void SetApplyToAll(bool on);
    void SetFutureFiles(bool on);
    // "Back to default": the value and "Don't use" from the page's setting.
    void BackToDefault();
    // "Reset defaults": the page's setting takes its factory value; the page is left as it is.
    void ResetDefaults();

    // OK: every page becomes its stored byte; pages with "future files" write it to their setting.
    void Accept();
    // The stored byte of the page of a kind after Accept, and the page itself (null when not offered).
    const SStemPropPage* FindPage(SStemPropPage::Kind kind) const;
    uint8_t GetStoredByte(SStemPropPage::Kind kind) const;
    static uint8_t StoredByte(const SStemPropPage& page);

private:
    void AddPage(SStemPropPage::Kind kind, uint8_t byte);
    bool Present(SStemPropPage::Kind kind) const;
    SStemPropPage* Shown();

    SStemPropInputs m_inputs;
    IPropertiesOwner* m_settings;
    std::vector<SStemPropPage> m_pages;
    int m_current = -1;
};

// The modal note and rest properties dialog (template 298, "Properties") over CStemPropDlgModel.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and lists the
// tab texts as its rows; each of the answer's paths is an action, in order: "Duration=<item>",
// "Dots=<item>", "Default half-beam direction=<item>", "Note head type=<item>", "Up=<item>", "Down=<item>",
// "Page=<tab>", "Slider=<position>", or a click on "Apply to all similar note values", "Apply to selected
// notes", "Don't use", "Apply to all", "Future files", "Back to default" or "Reset defaults". Its button 1 is
// OK.
class CStemPropDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 298;

    CStemPropDlg(const SStemPropInputs& inputs, IPropertiesOwner* settings, QWidget* parent = nullptr);
    ~CStemPropDlg() override;
    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();
    CStemPropDlgModel& GetModel() { return m_model; }

    void accept() override;

private:
    void BuildControls();
    void ShowModel();
    void ShowPage();
    void Act(const std::string& label, const std::string& value, bool clicked);

    CStemPropDlgModel m_model;
    QComboBox* m_duration = nullptr;
    QComboBox* m_dots = nullptr;
    QLabel* m_halfBeamLabel = nullptr;
    QComboBox* m_halfBeam = nullptr;
    QGroupBox* m_headGroup = nullptr;
    QComboBox* m_headShape = nullptr;
    QCheckBox* m_similar = nullptr;
    QCheckBox* m_selected = nullptr;
    QGroupBox* m_ornamentGroup = nullptr;
    QLabel* m_upLabel = nullptr;
    QComboBox* m_up = nullptr;
    QLabel* m_downLabel = nullptr;
    QComboBox* m_down = nullptr;
    QTabBar* m_tabs = nullptr;
    QLabel* m_description = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_percent = nullptr;
    QLabel* m_percentLabel = nullptr;
    QCheckBox* m_dontUse = nullptr;
    QCheckBox* m_applyAll = nullptr;
    QCheckBox* m_future = nullptr;
    QPushButton* m_backToDefault = nullptr;
    QPushButton* m_resetDefaults = nullptr;
    bool m_showing = false;
};
