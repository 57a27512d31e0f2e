#pragma once

#include "app/ScrView.h"
#include "ui/midi/MidiView.h"

class CDocumentContext;
class IPropertiesOwner;

// A scrolling MIDI view: the scroll view with the MIDI view interface and the view commands every MIDI view
// carries (actual playback, snap grid, same time range in all views, select by time range).
class CMidiScrView : public CScrView, public CMidiView {
public:
    explicit CMidiScrView(QWidget* parent = nullptr);
    ~CMidiScrView() override;

    CMidi* GetMidi() const override;
    void OnMidiUpdate(CView* sender, int32_t hint, CMidiHint* data) override;

    // 33216 "Show Actual Playback": switches between written (1) and played (0) values and rebuilds.
    void OnShowActualPlayback();
    // 22401-22410: the sequence's snap command.
    virtual void OnSnap(uint32_t id);
    // 22400: toggles the program setting that keeps all views on the same time range.
    void OnSameTimeRange();
    // 22458: the selection dialog for the view's sequence.
    void OnSelectByRange();

    // The view's document as the MIDI model sees it; null without document.
    CDocumentContext* GetDocumentContext() const;
    // Sends a MIDI update to the document's other MIDI views (and the playback console).
    void UpdateMidiViews(int32_t hint, CMidiHint* data);
    // The program settings the views read (setting 1444); null (the default) reads the application's.
    static void SetProgramSettings(IPropertiesOwner* settings);
    static IPropertiesOwner* GetProgramSettings();
    // Setting 1444: all views show the same time range.
    static bool IsSameTimeRange();

private:
    // Registers the commands above with their enabling rules.
    void AddScrViewCommands();
};
