// The score view's tool, controller and display commands: the palette tools and the keys that choose tools,
// the voice colours, Hidden Symbols and the automatic beaming and spacing switches, the velocity and tempo
// controllers, the page layouts and the display switches of the score, and the ossia entries of the
// score-properties menu. Each command sets a mode or a setting, or calls one operation of the editor, then
// brings the cursor, the layout and the views up to date.
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

#include "app/MainFrame.h"
#include "app/QLStatusBar.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "platform/StringTable.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Score.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

// Palette tools that the commands name.
constexpr uint32_t kLyricTool = 16530, kDotTool = 16432, kMultipleTieTool = 16415, kClusterTool = 16409;
// The beam key tests this inclusive range, 16404 to 16408, and does nothing while the palette
// reports none of these tools as selected.
constexpr uint32_t kFirstBeamedValue = 16404, kLastBeamedValue = 16408;
constexpr uint32_t kRightBeam = 16410, kMiddleBeam = 16411, kLeftBeam = 16412;
// Tools and modes.
constexpr uint32_t kVoiceColor = 32839, kFirstVoiceItem = 300, kAllVoicesItem = 304, kHiddenSymbols = 33159,
                   kAutoBeamingSwitch = 63506, kAutoSpacingSwitch = 63505;
constexpr uint32_t kKeyDot = 32848, kKeyMultipleTie = 32849, kKeyBeam = 32850, kKeyDeleteByGroup = 32878,
                   kKeyCluster = 32879, kEscape = 2;
constexpr uint32_t kPaste = 57637, kPasteReplace = 57639;
// Velocity and tempo.
constexpr uint32_t kFirstControllerDisplay = 32980, kVelocity = 32988, kTempo = 32989, kResetVelocity = 32991,
                   kResetTempo = 32992, kFirstNormaliseVelocity = 33140, kFirstNormaliseTempo = 33144;
// Display.
constexpr uint32_t kMeasureNumbers = 63591, kChordNameAndFrets = 63592, kChordNameOnly = 63593,
                   kChordNone = 63595, kFirstPartNames = 63580, kActiveStaff = 32918, kErrorMeasures = 32960,
                   kPlayAsWritten = 32770, kLyricsShown = 63543, kLyricsHidden = 63544, kBlackVoices = 115,
                   kVoiceVisibility = 33189;
// Ossia entries of the score-properties menu.
constexpr uint32_t kOssiaAbove = 33213, kOssiaBelow = 33214, kOssiaRemove = 33215;

// Program settings.
constexpr int32_t kSettingActiveStaff = 65, kSettingVoiceColouring = 160, kSettingHiddenHint = 1061,
                  kSettingFirstVoiceColour = 1552;
// Document settings.
constexpr int32_t kSettingChordDisplay = 8194, kSettingPartNames = 8240, kSettingMeasureNumbers = 8243,
                  kSettingLyrics = 8247, kSettingErrorMeasures = 8252, kSettingMeasureNumbersBack = 8299,
                  kSettingPlayAsWritten = 8321;
// Part-name values of commands 63580..63585.
constexpr int32_t kPartNameValues[6] = {0, 1, 2, 4, 5, 3};
// Strings: the hint on hidden symbols with its check box, the voice items.
constexpr uint32_t kHiddenHintText = 132, kDontShowAgainText = 30, kVoiceItemText = 24696;

// The main window the view sits in: its top-level window, else the application's.
CMainFrame* MainFrameOf(QWidget* view) {
    // The cast yields null when the view sits in a top-level window of another class, and the
    // application's main frame is used then. The result can still be null, so a caller must test
    // it before use.
    if (auto* frame = qobject_cast<CMainFrame*>(view->window()))
        return frame;
    CQuillora4App* app = CQuillora4App::GetApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The colour of a settings dword (red in the low byte).
QColor ColourOf(uint32_t value) {
    // The shift binds tighter than the mask, so 0x00FF8000 gives red 0x00, green 0x80 and blue
    // 0xFF. The top byte is dropped and the colour is opaque.
    return QColor(int(value & 0xff), int(value >> 8 & 0xff), int(value >> 16 & 0xff));
}

} // namespace

// The mode is stored first, so that the cursor and the views refreshed after it can follow it.
// Commands that change the tool but keep the mode make the two refresh calls themselves.
void CQuillora4View::SetToolModeAndRefresh(uint32_t mode) {
    GetToolPalette().SetExclusiveMode(mode);
    RefreshCursor();
    UpdateAllViews();
}

// Registers the commands, giving AddCommand an action and, where the item needs one, a handler for
// its enabled and checked state. The helper lambdas are locals of this function, so the handlers
// must capture them, and the loop variables, by value: they run after it has returned, and a
// captured reference would dangle.
void CQuillora4View::AddToolCommands() {
    // The state handlers take a true result as leave to use m_editor, and in one case the
    // document, without a null test. They must therefore call this first and stop when it returns
    // false.
    auto editable = [this](CCmdUI& ui) { return EnableIfEditable(ui); };
    auto relayout = [this] { RelayoutAndUpdateViews(); };
    auto repaint = [this] { RedrawFromScratch(); };
    // The document's settings, changed with the document marked modified (they are saved in the score file).
    auto documentInt = [this](int32_t id) {
        // Without a document the result is -1. The chord display items compare with 0, 2 and 3,
        // for example, so -1 checks none of them.
        CQuillora4Doc* document = GetScoreDocument();
        return document != nullptr ? document->GetPreferenceInt(id) : -1;
    };
    auto setDocumentInt = [this](int32_t id, int32_t value) {
        if (CQuillora4Doc* document = GetScoreDocument()) {
            document->SetPreferenceInt(id, value);
            document->SetModifiedFlag();
        }
    };
    auto programSettings = [this] { return GetProgramSettings(); };
    // The colouring sits in the low two bits of the dword: 0 black, 1 by voice, 2 by part. A
    // stored 0x15 gives 0x15 & 3 = 1. Without program settings the answer is 0.
    auto voiceColouring = [programSettings] {
        IPropertiesOwner* settings = programSettings();
        return settings != nullptr ? int32_t(settings->GetSettingDword(kSettingVoiceColouring) & 3) : 0;
    };
    // Passes the main window the current voice and whether colouring is on. It reads both afresh,
    // so it has to be called after a new voice or colouring has been stored, and it does nothing
    // without a frame or an editor.
    auto tellMainFrame = [this, voiceColouring] {
        if (CMainFrame* frame = MainFrameOf(this); frame != nullptr && m_editor != nullptr)
            frame->SetVoiceButtons(m_editor->GetCurrentVoice(), voiceColouring() != 0);
    };

    // ---- Palette tools: the palette chooses the tool, the view takes the focus, Insert mode, and an open
    // text edit is committed.
    for (uint32_t tool = CPaletteManager::kFirstTool; tool <= CPaletteManager::kLastTool; ++tool)
        AddCommand(
            tool,
            [this, tool] {
                GetToolPalette().SelectTool(tool);
                setFocus();
                SetToolModeAndRefresh(CPaletteManager::ModeInsert);
                if (m_editor != nullptr && m_editor->HasOpenTextEditor())
                    m_editor->CommitText();
            },
            [this, tool, documentInt](CCmdUI& ui) {
                const CPaletteManager& palette = GetToolPalette();
                // The check is set before the enabled state is decided, so a disabled tool can
                // still show as chosen. The palette's own refusal is tested first, and its message
                // wins when the lyrics are hidden as well.
                ui.SetCheck(palette.IsToolChecked(tool) ? 1 : 0);
                if ((palette.GetToolState(tool) & CPaletteManager::ToolEnabled) == 0)
                    ui.Disable("Not available with the tools chosen");
                else if (tool == kLyricTool && documentInt(kSettingLyrics) == 1)
                    ui.Disable("Lyrics are hidden in this score");
                else
                    ui.Enable();
            });

    // ---- Voice colours
    AddCommand(
        kVoiceColor,
        [this] {
            CPaletteManager& palette = GetToolPalette();
            // A second press while the mode is on skips the refresh and just opens the menu again.
            if ((palette.GetToolMode() & CPaletteManager::ModeVoiceColour) == 0)
                SetToolModeAndRefresh(CPaletteManager::ModeVoiceColour);
            // The tool-bar buttons take their new state before the popup opens below the Voice Color button.
            QCoreApplication::processEvents();
            // The pointer owns the menu for the length of this handler. exec blocks until the menu
            // closes, and a chosen item sends its command from inside that call, so the menu must
            // live until exec returns.
            std::unique_ptr<QMenu> menu = CreateVoiceColorMenu();
            // The mouse position is the fallback for a view without a main frame or a button with
            // an empty rectangle. exec expects global coordinates, so a replacement point has to
            // be global too.
            QPoint at = QCursor::pos();
            if (CMainFrame* frame = MainFrameOf(this)) {
                const QRect button = frame->GetVoiceColorButtonRect();
                if (!button.isEmpty())
                    at = button.bottomLeft();
            }
            menu->exec(at);
        },
        [this, voiceColouring](CCmdUI& ui) {
            // The check follows the palette mode and the enabled state follows the colouring,
            // independently of each other. Colouring by part, value 2, disables the command just
            // as black does.
            ui.SetCheck((GetToolPalette().GetToolMode() & CPaletteManager::ModeVoiceColour) != 0 ? 1 : 0);
            if (voiceColouring() == 1)
                ui.Enable();
            else
                ui.Disable("Needs Color by Voice");
        });
    for (uint32_t id = kFirstVoiceItem; id <= kAllVoicesItem; ++id)
        AddCommand(id, [this, id, tellMainFrame] {
            if (m_editor == nullptr)
                return;
            // Item 300 gives 300 - 299 = 1, and item 304 gives 5, the value that stands for all
            // voices. The frame is told afterwards because it reads the voice back from the
            // editor.
            m_editor->SetCurrentVoice(int32_t(id - (kFirstVoiceItem - 1)));
            tellMainFrame();
        });

    // ---- Hidden symbols and the automatic switches
    AddCommand(
        kHiddenSymbols,
        [this, editable, relayout, repaint, programSettings] {
            CPaletteManager& palette = GetToolPalette();
            // The new state is worked out from the old flag before that flag is changed.
            // SetModeFlags takes the bits to change and then their new value, so passing 0
            // switches the flag off.
            const bool on = (palette.GetToolMode() & CPaletteManager::HiddenSymbols) == 0;
            palette.SetModeFlags(CPaletteManager::HiddenSymbols, on ? CPaletteManager::HiddenSymbols : 0);
            IPropertiesOwner* settings = programSettings();
            // The hint appears when the symbols are switched on, not off, and while its setting is
            // still true. Ticking the box stores false, which keeps later presses quiet.
            if (on && settings != nullptr && settings->GetPreferenceBool(kSettingHiddenHint)) {
                int ticked = 0;
                CheckedMessageBox(0, kHiddenHintText, kDontShowAgainText, 0, &ticked, this);
                if (ticked != 0)
                    settings->SetPreferenceBool(kSettingHiddenHint, false);
            }
            // The layout is redone when there is an editor with a ready score; the repaint below
            // happens either way.
            if (m_editor != nullptr && IsScoreReady())
                relayout();
            repaint();
        },
        [this](CCmdUI& ui) {
            ui.Enable();
            ui.SetCheck((GetToolPalette().GetToolMode() & CPaletteManager::HiddenSymbols) != 0 ? 1 : 0);
        });
    // These two switches change a palette flag and nothing else, so their actions refresh neither
    // the cursor nor the views.
    for (const auto& [id, bit] : {std::pair{kAutoBeamingSwitch, CPaletteManager::AutoBeaming},
                                  std::pair{kAutoSpacingSwitch, CPaletteManager::AutoSpacing}})
        AddCommand(
            id,
            [this, bit] {
                CPaletteManager& palette = GetToolPalette();
                // The mask binds tighter than the conditional: a set bit is cleared and a clear
                // bit is set, with the other mode flags passed over.
                palette.SetModeFlags(bit, palette.GetToolMode() & bit ? 0 : bit);
            },
            [this, bit](CCmdUI& ui) {
                ui.Enable();
                ui.SetCheck((GetToolPalette().GetToolMode() & bit) != 0 ? 1 : 0);
            });

    // ---- The tool keys
    // D and V: the tool chosen alone in Insert mode; pressed again, Insert and Delete by Group swap.
    for (const auto& [id, tool] :
         {std::pair{kKeyDot, kDotTool}, std::pair{kKeyMultipleTie, kMultipleTieTool}})
        AddCommand(id, [this, tool] {
            CPaletteManager& palette = GetToolPalette();
            // Pressing the key for another tool drops the old choice first, so that the new tool
            // stands alone, and starts in Insert mode whatever the mode was. The swap below is
            // reached when the tool is already current.
            if (palette.GetCurrentTool() != tool) {
                palette.ClearSelections(true);
                palette.SelectTool(tool);
                SetToolModeAndRefresh(CPaletteManager::ModeInsert);
                return;
            }
            const uint32_t swapped = CPaletteManager::ModeInsert | CPaletteManager::ModeDeleteByGroup;
            if ((palette.GetToolMode() & swapped) != 0) {
                // With one of the two bits set, the exclusive-or clears it and sets the other, so
                // Insert becomes Delete by Group and the next press turns it back. Bits outside
                // the pair, such as HiddenSymbols, keep their value. When neither bit is set the
                // key falls back to Insert mode.
                palette.SetToolMode(palette.GetToolMode() ^ swapped);
                RefreshCursor();
                UpdateAllViews();
            } else {
                SetToolModeAndRefresh(CPaletteManager::ModeInsert);
            }
        });
    // A: the next beam of a beamed note value, Right, Middle, Left.
    AddCommand(kKeyBeam, [this] {
        CPaletteManager& palette = GetToolPalette();
        if (palette.FirstSelected(kFirstBeamedValue, kLastBeamedValue) == 0)
            return;
        auto selected = [&palette](uint32_t tool) {
            return (palette.GetToolState(tool) & CPaletteManager::ToolSelected) != 0;
        };
        // Right leads to Middle, Middle to Left, and Left back to Right. With none of the three
        // selected the final branch also gives Right, so the first press starts there.
        palette.SelectTool(selected(kRightBeam)    ? kMiddleBeam
                           : selected(kMiddleBeam) ? kLeftBeam
                                                   : kRightBeam);
        RefreshCursor();
        UpdateAllViews();
    });
    // X: Delete by Group; pressed again it puts the tool aside, or takes it back.
    AddCommand(kKeyDeleteByGroup, [this] {
        CPaletteManager& palette = GetToolPalette();
        // The key steps through three cases. The first press enters the mode and keeps the tool;
        // the next, with a tool current, sets it aside; the one after finds no current tool and
        // restores it.
        if ((palette.GetToolMode() & CPaletteManager::ModeDeleteByGroup) == 0) {
            SetToolModeAndRefresh(CPaletteManager::ModeDeleteByGroup);
            return;
        }
        if (palette.GetCurrentTool() != 0) {
            // The state has to be saved before the selections are cleared, or the restore branch
            // would bring back an empty choice.
            palette.SaveToolState();
            palette.ClearSelections(true);
        } else {
            palette.RestoreToolState();
        }
        RefreshCursor();
        UpdateAllViews();
    });
    // Z: Cluster, or back to the last note or rest value.
    AddCommand(kKeyCluster, [this] {
        CPaletteManager& palette = GetToolPalette();
        // The tool changes but the mode is kept, unlike the dot and multiple-tie keys, which can
        // change the mode.
        palette.SelectTool(palette.IsToolChecked(kClusterTool) ? palette.GetLastValueTool() : kClusterTool);
        RefreshCursor();
        UpdateAllViews();
    });
    // Esc: Properties mode with no tool chosen.
    AddCommand(kEscape, [this] {
        GetToolPalette().ClearSelections(true);
        SetToolModeAndRefresh(CPaletteManager::ModeProperties);
    });

    // ---- Paste goes into an open text editor; otherwise the score clipboard is armed.
    for (uint32_t id : {kPaste, kPasteReplace})
        AddCommand(
            id,
            [this, id, repaint] {
                // An open text editor takes both paste commands alike, and the difference between
                // paste and replace counts for the score clipboard alone.
                if (m_editor != nullptr && m_editor->HasOpenTextEditor()) {
                    m_editor->PasteClipboardText();
                    repaint();
                    return;
                }
                OnEditPaste(id == kPaste ? CPaletteManager::ModePaste : CPaletteManager::ModePasteReplace);
            },
            [this, editable](CCmdUI& ui) {
                // With a text editor open the command keeps the state that editable gave it, since
                // pasting text does not need the paste manager tested below.
                if (!editable(ui) || m_editor->HasOpenTextEditor())
                    return;
                if (GetPasteManager() == nullptr)
                    ui.Disable("Needs the program's score clipboard");
            });

    // ---- Velocity and tempo controllers
    for (int32_t display = 0; display < 4; ++display)
        AddCommand(
            kFirstControllerDisplay + uint32_t(display),
            [this, display] {
                if (m_editor->GetControllerDisplay() != display)
                    m_editor->SetControllerDisplay(display);
                // This runs even when the chosen display was already set, so picking the same item
                // again still refreshes the editing state.
                m_editor->UpdateControllerEditing();
                RefreshCursor();
                UpdateAllViews();
            },
            [this, display, editable](CCmdUI& ui) {
                if (editable(ui))
                    ui.SetCheck(m_editor->GetControllerDisplay() == display ? 1 : 0);
            });
    for (uint32_t id : {kVelocity, kTempo})
        AddCommand(
            id, [this, id] { OnShowController(id == kTempo); },
            [this, id, editable](CCmdUI& ui) {
                // Always offered, so that a hidden controller can be shown; checked while it is shown.
                if (!editable(ui))
                    return;
                m_editor->UpdateControllerEditing();
                const bool shown = id == kTempo ? m_editor->IsTempoShown() : m_editor->IsVelocityShown();
                // A controller counts as checked when it is shown and the display is not 0, the
                // invisible one. Velocity can thus be marked as shown in the editor and still
                // appear unchecked here.
                ui.SetCheck(shown && m_editor->GetControllerDisplay() != 0 ? 1 : 0);
            });
    // Wraps an operation of the editor so that the views are updated after it and the command
    // follows the editable state. The operation is copied into the handler, so it may be a
    // temporary lambda.
    auto addWide = [this, editable](uint32_t id, std::function<void()> operation) {
        AddCommand(
            id,
            [this, operation] {
                operation();
                UpdateAllViews();
            },
            editable);
    };
    addWide(kResetVelocity, [this] { m_editor->ResetVelocity(); });
    addWide(kResetTempo, [this] { m_editor->ResetTempo(); });
    // Step 2, for example, registers 33142 for velocity and 33146 for tempo. The command id itself
    // is handed to the editor, which tells the four steps apart by it, so the ids cannot be
    // renumbered here alone.
    for (uint32_t step = 0; step < 4; ++step) {
        const uint32_t velocity = kFirstNormaliseVelocity + step;
        const uint32_t tempo = kFirstNormaliseTempo + step;
        addWide(velocity, [this, velocity] { m_editor->NormaliseVelocity(velocity); });
        addWide(tempo, [this, tempo] { m_editor->NormaliseTempo(tempo); });
    }

    // ---- Page layouts
    for (int mode = 0; mode < 4; ++mode)
        AddCommand(
            kLayoutCommands[mode], [this, mode] { SetPageLayoutMode(mode); },
            [this, mode, editable](CCmdUI& ui) {
                if (editable(ui))
                    ui.SetCheck(m_editor->GetScore()->GetViewArrangement() == mode ? 1 : 0);
            });

    // ---- Display switches of the document
    AddCommand(
        kMeasureNumbers,
        [this, documentInt, setDocumentInt, repaint] {
            CQuillora4Doc* document = GetScoreDocument();
            if (document == nullptr)
                return;
            // Switched off, the numbering kept for the next switch-on; switched on, the numbering kept.
            const int32_t numbering = documentInt(kSettingMeasureNumbers);
            if (numbering != 0) {
                // With numbering 2, this stores 2 as the value to return to and the live setting
                // becomes 0; the next press finds 0 and copies the 2 back. The live setting goes
                // through setDocumentInt, which also marks the document modified.
                document->SetSettingInt(kSettingMeasureNumbersBack, numbering);
                setDocumentInt(kSettingMeasureNumbers, 0);
            } else {
                setDocumentInt(kSettingMeasureNumbers, document->GetSettingInt(kSettingMeasureNumbersBack));
            }
            UpdateAllViews();
            repaint();
        },
        [editable, documentInt](CCmdUI& ui) {
            if (editable(ui))
                ui.SetCheck(documentInt(kSettingMeasureNumbers) != 0 ? 1 : 0);
        });
    // The stored values are 0, 2 and 3. A document holding 1 leaves the three items unchecked.
    for (const auto& [id, value] :
         {std::pair{kChordNameAndFrets, 0}, std::pair{kChordNameOnly, 2}, std::pair{kChordNone, 3}})
        AddCommand(
            id,
            [value, setDocumentInt, relayout, repaint] {
                setDocumentInt(kSettingChordDisplay, value);
                relayout();
                repaint();
            },
            [value, editable, documentInt](CCmdUI& ui) {
                if (editable(ui))
                    ui.SetCheck(documentInt(kSettingChordDisplay) == value ? 1 : 0);
            });
    for (uint32_t index = 0; index < 6; ++index) {
        // The menu order differs from the stored values, so the index must go through the table:
        // command 63583 has index 3 and stores 4, while 63585 has index 5 and stores 3.
        const int32_t value = kPartNameValues[index];
        AddCommand(
            kFirstPartNames + index,
            [this, value, setDocumentInt] {
                setDocumentInt(kSettingPartNames, value);
                UpdateAllViews();
            },
            [value, editable, documentInt](CCmdUI& ui) {
                if (editable(ui))
                    ui.SetCheck(documentInt(kSettingPartNames) == value ? 1 : 0);
            });
    }
    AddCommand(
        kActiveStaff,
        [this, programSettings] {
            // This is a program setting rather than one of the document, so the score is not
            // marked modified. Its state handler accordingly asks for the settings object and not
            // for an editable score.
            if (IPropertiesOwner* settings = programSettings())
                settings->SetPreferenceBool(kSettingActiveStaff,
                                            !settings->GetPreferenceBool(kSettingActiveStaff));
            UpdateAllViews();
        },
        [programSettings](CCmdUI& ui) {
            IPropertiesOwner* settings = programSettings();
            ui.Enable(settings != nullptr);
            ui.SetCheck(settings != nullptr && settings->GetPreferenceBool(kSettingActiveStaff) ? 1 : 0);
        });
    AddCommand(
        kErrorMeasures,
        [this] {
            if (CQuillora4Doc* document = GetScoreDocument()) {
                // The setting is a boolean, so setDocumentInt does not serve here and the modified
                // flag has to be set by hand.
                document->SetPreferenceBool(kSettingErrorMeasures,
                                            !document->GetPreferenceBool(kSettingErrorMeasures));
                document->SetModifiedFlag();
            }
            UpdateAllViews();
        },
        [this, editable](CCmdUI& ui) {
            if (editable(ui))
                ui.SetCheck(GetScoreDocument()->GetPreferenceBool(kSettingErrorMeasures) ? 1 : 0);
        });
    AddCommand(
        kPlayAsWritten,
        [this, documentInt, setDocumentInt] {
            // A stored 1 becomes 0 and any other value becomes 1. The setting is written first, so
            // that the MIDI flags, the event times and the layout brought up to date after it can
            // take it into account.
            setDocumentInt(kSettingPlayAsWritten, documentInt(kSettingPlayAsWritten) == 1 ? 0 : 1);
            if (CScore* score = m_editor->GetScore()) {
                score->SyncMidiSystemFlags();
                score->ComputeEventTimes();
            }
            m_editor->EnsureLayoutCurrent();
            UpdateAllViews();
        },
        [editable, documentInt](CCmdUI& ui) {
            if (editable(ui))
                ui.SetCheck(documentInt(kSettingPlayAsWritten) == 1 ? 1 : 0);
        });
    for (const auto& [id, value] : {std::pair{kLyricsShown, 0}, std::pair{kLyricsHidden, 1}})
        AddCommand(
            id,
            [value, setDocumentInt, relayout] {
                // Storing 1 also disables the lyric tool, whose state handler reads this same
                // setting.
                setDocumentInt(kSettingLyrics, value);
                relayout();
            },
            [value, editable, documentInt](CCmdUI& ui) {
                if (editable(ui))
                    ui.SetCheck(documentInt(kSettingLyrics) == value ? 1 : 0);
            });

    // ---- Voice colouring: black, by voice, by part.
    auto setColouring = [this, programSettings, tellMainFrame](int32_t colouring) {
        // Just the low two bits are replaced, as the dword may carry other settings above them:
        // 0x16 with colouring 1 becomes 0x14 | 1 = 0x15. The frame is told after the store because
        // tellMainFrame reads the setting again.
        if (IPropertiesOwner* settings = programSettings())
            settings->SetSettingDword(kSettingVoiceColouring,
                                      (settings->GetSettingDword(kSettingVoiceColouring) & ~3u) |
                                          uint32_t(colouring));
        tellMainFrame();
        UpdateAllViews();
    };
    for (int32_t colouring = 0; colouring < 3; ++colouring)
        AddCommand(
            kBlackVoices + uint32_t(colouring), [setColouring, colouring] { setColouring(colouring); },
            [colouring, voiceColouring](CCmdUI& ui) {
                ui.Enable();
                ui.SetCheck(voiceColouring() == colouring ? 1 : 0);
            });
    // A colouring that is not 0 goes to black, and black goes to by voice. Coming from by part,
    // two presses therefore end at by voice, since the earlier value is not kept.
    AddCommand(kVoiceVisibility,
               [setColouring, voiceColouring] { setColouring(voiceColouring() != 0 ? 0 : 1); });

    // ---- Ossia entries: at the point of the last click.
    auto lastClick = [this] {
        // The click is kept in client coordinates and converted when the command runs, so the
        // result reflects the view as it is then. The ossia operations take canvas coordinates.
        int32_t x = 0;
        int32_t y = 0;
        ClientToCanvas(QPoint(m_lastClickX, m_lastClickY), x, y);
        return std::pair{x, y};
    };
    for (const auto& [id, above] : {std::pair{kOssiaAbove, true}, std::pair{kOssiaBelow, false}})
        AddCommand(
            id,
            [this, above, lastClick, repaint] {
                const auto [x, y] = lastClick();
                m_editor->InsertOssia(x, y, above);
                repaint();
                UpdateAllViews();
            },
            editable);
    AddCommand(
        kOssiaRemove,
        [this, lastClick, repaint] {
            const auto [x, y] = lastClick();
            m_editor->DeleteOssia(m_editor->MakePointerRecord(x, y));
            repaint();
            UpdateAllViews();
        },
        [this, editable](CCmdUI& ui) {
            // The order of the tests matters: the editor is asked about an ossia after editable
            // has returned true.
            if (editable(ui) && !m_editor->IsOssiaStaff())
                ui.Disable("There is no ossia here");
        });
}

// Builds the popup afresh for each opening, so colours and the checked voice are current. The menu
// has both a Qt parent and an owning pointer; that works because destroying the menu removes it
// from its parent, so the caller must let it go before the view dies.
std::unique_ptr<QMenu> CQuillora4View::CreateVoiceColorMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName("voiceColorMenu");
    IPropertiesOwner* settings = GetProgramSettings();
    const std::string format = LoadString(kVoiceItemText);
    const int side = std::max(12, menu->fontMetrics().height());
    for (int32_t voice = 1; voice <= 4; ++voice) {
        // The voice number is the sole argument, so the string needs exactly one int conversion. A
        // longer text is cut to 63 characters and the terminator.
        char text[64];
        std::snprintf(text, sizeof text, format.c_str(), voice);
        // The voice's colour swatch with a sunken edge.
        QPixmap swatch(side, side);
        // Voices 1 to 4 read settings 1553 to 1556. Without program settings the value is 0, which
        // ColourOf turns into black.
        swatch.fill(ColourOf(
            settings != nullptr ? settings->GetPreferenceDword(kSettingFirstVoiceColour + voice) : 0));
        {
            // The painter has a block of its own so that it finishes with the pixmap before the
            // pixmap is copied into the icon.
            QPainter painter(&swatch);
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawLine(0, 0, side - 1, 0);
            painter.drawLine(0, 0, 0, side - 1);
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(side - 1, 0, side - 1, side - 1);
            painter.drawLine(0, side - 1, side - 1, side - 1);
        }
        const uint32_t id = kFirstVoiceItem + uint32_t(voice - 1);
        QAction* action = menu->addAction(QIcon(swatch), QString::fromStdString(text));
        action->setData(uint(id));
        action->setObjectName(QString("voiceColorMenu%1").arg(id));
        action->setCheckable(true);
        // When the current voice is 5, for all voices, none of the four items is checked.
        action->setChecked(m_editor != nullptr && m_editor->GetCurrentVoice() == voice);
        // The item sends the command instead of setting the voice itself, so the handler
        // registered in AddToolCommands also updates the main window's buttons.
        connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
    }
    return menu;
}

void CQuillora4View::OnShowController(bool tempo) {
    // The controllers belong to the score pane.
    if (IsImagePane()) {
        // The comparison with this stops the call from recursing without end when the pane has no
        // other twin. The image pane returns in either case, without touching its own editor.
        if (CQuillora4View* twin = GetTwin(); twin != this)
            twin->OnShowController(tempo);
        return;
    }
    if (m_editor == nullptr || !IsScoreReady())
        return;
    CPaletteManager& palette = GetToolPalette();
    if (tempo && (palette.GetToolMode() & CPaletteManager::StaffLatch) != 0) {
        // A Shift latch ends first: the tool it put aside comes back.
        palette.SetModeFlags(CPaletteManager::StaffLatch, 0);
        // The latch flag is cleared before the tool is restored, and the cursor is refreshed once
        // both are done. Showing velocity leaves a latch in place.
        palette.RestoreToolState();
        RefreshCursor();
        UpdateAllViews();
    }
    const bool shown = tempo ? m_editor->IsTempoShown() : m_editor->IsVelocityShown();
    constexpr int32_t kInvisible = 0, kLineView = 3;
    // A hidden controller is shown, and a display of 0 is raised to the line view so that it can
    // be seen. One already shown toggles: display 3 goes to 0, and 0, 1 or 2 goes to 3, so from
    // display 1 it takes two presses to hide it.
    if (!shown) {
        if (tempo)
            m_editor->ShowTempo();
        else
            m_editor->ShowVelocity();
        if (m_editor->GetControllerDisplay() == kInvisible)
            m_editor->SetControllerDisplay(kLineView);
    } else {
        m_editor->SetControllerDisplay(m_editor->GetControllerDisplay() == kLineView ? kInvisible
                                                                                     : kLineView);
    }
    m_editor->UpdateControllerEditing();
    UpdateAllViews();
    RefreshCursor();
}

// Ignores a mode outside 0 to kLongView, and does nothing until the score is ready.
void CQuillora4View::SetPageLayoutMode(int mode) {
    if (m_editor == nullptr || !IsScoreReady() || mode < 0 || mode > kLongView)
        return;
    CScore* score = m_editor->GetScore();
    // The snapshot is taken while the score still has its old arrangement, so it must stay ahead
    // of the two calls that apply the new mode.
    SnapshotAsRecognised();
    ApplyLayoutModeToScanView(mode);
    score->SetViewArrangement(mode);
    if (CMainFrame* frame = MainFrameOf(this))
        if (CQLStatusBar* bar = frame->GetStatusBar()) {
            bar->SetPagingMode(mode);
            bar->Refresh();
        }
    CheckScanView();
    // The buffered picture shows the previous arrangement. Dropping it before update keeps the
    // coming paint from reusing it.
    m_backBuffer = QImage();
    update();
    UpdateAllViews();
}
