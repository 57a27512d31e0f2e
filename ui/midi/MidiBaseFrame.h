#pragma once

#include <cstdint>
#include <vector>

#include "app/ChildFrame.h"

class CMainFrame;
class QMenu;
class QMdiSubWindow;

// The document window of every MIDI editor view: a child frame around one MIDI view. While it is active the
// main window shows the MIDI layout of its tool boxes and the MIDI window's menus (Edit and MIDI, answered by
// the view, and the Playback menu of the score window, answered by the document).
class CMidiBaseFrame : public CChildFrame {
public:
    // The MIDI window's menus; the number of the MIDI document template.
    static constexpr uint32_t kMenuId = 20753;

    explicit CMidiBaseFrame(QWidget* parent = nullptr);
    ~CMidiBaseFrame() override;

    uint32_t GetMenuId() const override { return kMenuId; }
    std::vector<QMenu*> CreateMenus(CMainFrame& frame) const override;

    // The frame became active (deactivated: the window that was active before, or null) or stopped being
    // active. Activation tells the main window a MIDI view is active and moves the playback console to this
    // window's document when the window before showed another one.
    void OnMDIActivate(bool active, QMdiSubWindow* deactivated);

    // Closes the frame when the event loop next gets to it: a view may not close its window while its
    // document is telling its views about a change.
    void CloseLater();

protected:
    // A close asked for while the document broadcasts to its MIDI views waits until the broadcast is over.
    void closeEvent(QCloseEvent* event) override;

private:
    QMetaObject::Connection m_activation;
    bool m_active = false;
};
