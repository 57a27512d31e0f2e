#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "midi/playback/sampler/NativeSoundsPlayer.h"

class IPropertiesOwner;
class QCheckBox;
class QListWidget;
class QPushButton;

// Which of the set-up dialog's buttons are enabled, for the selected line (−1: none) of count lines, with the
// list changed since it was stored and with the player open. The first line, the instrument, neither moves
// nor is displaced.
struct SSetupButtons {
    bool change = false;
    bool remove = false;
    bool apply = false;
    bool showEditor = false;
    bool showParameters = false;
    bool moveUp = false;
    bool moveDown = false;
};
SSetupButtons SetupButtonRules(int selection, int count, bool modified, bool player);

// The plug-in paths of a chain setting: the text before each line feed (text after the last one is not a
// path).
std::vector<std::string> SplitPluginChain(const std::string& text);

// "VST Playback Setup" (template 20719): edits the plug-in chain of setting 1824, one full path per line, the
// instrument first; reloads it into an open player; opens and closes each plug-in's editor and parameter
// window. Registered as the active set-up dialog while it exists, so a closed plug-in window has it refresh.
class CNativePlaybackSetupDialog final : public QDialog, public IVstSetupDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20719;
    static constexpr int32_t kSettingPlugins = 1824;
    static constexpr int32_t kSettingModWheel = 1825;

    // Reads the chain from the settings and fills the list.
    CNativePlaybackSetupDialog(IPropertiesOwner& settings, QWidget* parent = nullptr);
    ~CNativePlaybackSetupDialog() override;

    void SetModWheel(bool on);
    bool GetModWheel() const;
    bool IsModified() const { return m_modified; }
    // Runs the dialog modally (or through the scripted answerer); true for OK.
    bool DoModal();

    void RefreshButtons() override;
    // Stores the list (empty lines skipped) as paths each followed by a line feed and reloads an open player.
    void Apply();
    // Applies a changed list, then closes.
    void accept() override;

private:
    void BuildControls();
    void FillList();
    int Selection() const;
    void SetModified();
    // A plug-in library chosen by the user; empty when cancelled.
    std::string AskPluginPath();
    void OnAdd();
    void OnChange();
    void OnMove(int direction);
    void OnRemove();
    void OnToggleEditor();
    void OnToggleParameters();
    void OnDefaultPlugins();

    IPropertiesOwner& m_settings;
    std::vector<std::string> m_paths;
    bool m_modified = false;

    QListWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_moveUp = nullptr;
    QPushButton* m_moveDown = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_editor = nullptr;
    QPushButton* m_parameters = nullptr;
    QPushButton* m_defaults = nullptr;
    QCheckBox* m_modWheel = nullptr;
};
