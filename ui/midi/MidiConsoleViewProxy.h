#pragma once

#include <cstdint>

#include "app/View.h"
#include "ui/midi/MidiView.h"

// The playback console's hidden view: a zero-size child window of the main window, attached to the document
// the console shows, through which the document's MIDI updates reach the console as they reach the views.
// It draws nothing.
class CMidiConsoleViewProxy : public CView, public CMidiView {
public:
    // The window is made at once, hidden and empty, as a child of the parent or else of the main window.
    explicit CMidiConsoleViewProxy(QWidget* parent = nullptr);
    ~CMidiConsoleViewProxy() override;

    // The sequence of the attached document; null without one.
    CMidi* GetMidi() const override;
    // Both update entries hand every code and its data to the console.
    void OnMidiUpdate(CView* sender, int32_t hint, CMidiHint* data) override;
    void OnUpdate(CView* sender, intptr_t hint, void* data) override;

protected:
    // The console's update entry (UpdatePlaybackConsole) for the attached document.
    virtual void ForwardToConsole(int32_t code, CMidiHint* data);
    void paintEvent(QPaintEvent* event) override;
};
