#include "ui/midi/MidiBaseFrame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>

#include "app/DocumentMenus.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/View.h"
#include "ui/midi/MidiViewBase.h"

namespace {

// Menu titles of the MIDI window.
constexpr uint32_t kEditTitle = 20754;
constexpr uint32_t kMidiTitle = 20755;
constexpr uint32_t kPlaybackTitle = 20752;

} // namespace

CMidiBaseFrame::CMidiBaseFrame(QWidget* parent) : CChildFrame(parent) {
    setObjectName("midiBaseFrame");
    m_activation = connect(this, &QMdiSubWindow::windowStateChanged, this,
                           [this](Qt::WindowStates, Qt::WindowStates now) {
                               const bool active = now.testFlag(Qt::WindowActive);
                               if (active == m_active)
                                   return;
                               m_active = active;
                               QMdiSubWindow* before = nullptr;
                               if (active && mdiArea() != nullptr) {
                                   // The activation history ends with this window; the one before it lost the
                                   // activation.
                                   const QList<QMdiSubWindow*> order =
                                       mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
                                   if (order.size() >= 2 && order.last() == this)
                                       before = order[order.size() - 2];
                               }
                               OnMDIActivate(active, before);
                           });
}

CMidiBaseFrame::~CMidiBaseFrame() {
    // The window's own destruction changes its state once more, when this part of it is already gone.
    disconnect(m_activation);
}

void CMidiBaseFrame::OnMDIActivate(bool active, QMdiSubWindow* deactivated) {
    if (IsClosed())
        return;
    // The view tells the main window that a MIDI view became active; for another view the frame does.
    auto* midiView = dynamic_cast<CMidiViewBase*>(GetActiveView());
    if (midiView != nullptr)
        midiView->OnActivateView(active);
    if (!active)
        return;
    CQuillora4App* app = CQuillora4App::GetApp();
    if (CMainFrame* main = app != nullptr ? app->GetMainFrame() : nullptr;
        main != nullptr && midiView == nullptr)
        main->SetViewKind(2, true);
    // The playback console shows the MIDI of the active MIDI window: a window of another document before
    // this one moves it here.
    auto* document = dynamic_cast<CQuillora4Doc*>(GetActiveDocument());
    auto* before = qobject_cast<CChildFrame*>(deactivated);
    CDocument* other = before != nullptr ? before->GetActiveDocument() : nullptr;
    if (document != nullptr && other != document)
        document->ShowPlaybackConsole(false);
}

void CMidiBaseFrame::CloseLater() {
    QMetaObject::invokeMethod(
        this,
        [frame = QPointer<CMidiBaseFrame>(this)] {
            if (frame != nullptr && !frame->IsClosed())
                frame->close();
        },
        Qt::QueuedConnection);
}

void CMidiBaseFrame::closeEvent(QCloseEvent* event) {
    // Closing the document's last window deletes the document, which must not happen under its own
    // broadcast: the close is asked again once the broadcast is over.
    auto* document = dynamic_cast<CQuillora4Doc*>(GetActiveDocument());
    if (!IsClosed() && document != nullptr && document->IsUpdatingMidiViews()) {
        event->ignore();
        CloseLater();
        return;
    }
    CChildFrame::closeEvent(event);
}

std::vector<QMenu*> CMidiBaseFrame::CreateMenus(CMainFrame& frame) const {
    // The views' editing commands: the history, the clipboard, marking and the track commands.
    QMenu* edit = NewDocumentMenu(kEditTitle);
    AddDocumentMenuItems(edit, frame, kMenuId,
                         {{57643, "&Undo\tCtrl+Z"},
                          {57644, "&Redo\tCtrl+Y"},
                          {0, nullptr},
                          {57635, "Cu&t\tCtrl+X"},
                          {57634, "&Copy\tCtrl+C"},
                          {57637, "&Paste\tCtrl+V"},
                          {22457, "Paste &Special..."},
                          {57632, "&Delete\tDel"},
                          {0, nullptr},
                          {57642, "Select &All\tCtrl+A"},
                          {22458, "Select by &Time Range and Tracks..."},
                          {0, nullptr},
                          {22460, "Delete Trac&k"},
                          {22465, "Change &Velocities and Durations..."}});

    // How the views show the sequence: the values shown, the snap grid, the zoom tool, the shown part and
    // the file's settings.
    QMenu* midi = NewDocumentMenu(kMidiTitle);
    AddDocumentMenuItems(midi, frame, kMenuId,
                         {{33216, "Show Actual &Playback"},
                          {22400, "Same Time &Range in All Views"},
                          {32940, "Show &First Track"},
                          {0, nullptr}});
    QMenu* snap = midi->addMenu("&Snap");
    snap->setObjectName(QString("menu%1snap").arg(kMenuId));
    AddDocumentMenuItems(snap, frame, kMenuId,
                         {{22401, "&No Snap"},
                          {22402, "&Whole Note"},
                          {22403, "&Half Note"},
                          {22406, "&Quarter Note"},
                          {22404, "&Eighth Note"},
                          {22405, "Eighth &Triplet"},
                          {22407, "&Sixteenth Note"},
                          {22408, "Si&xteenth Triplet"},
                          {22409, "&32nd Note"},
                          {22410, "32nd Tri&plet"}});
    AddDocumentMenuItems(midi, frame, kMenuId,
                         {{0, nullptr},
                          {375, "&Zoom\tCtrl+Q"},
                          {32924, "S&huttle"},
                          {0, nullptr},
                          {32808, "&Next Page"},
                          {32807, "P&revious Page"},
                          {0, nullptr},
                          {22418, "File &Settings..."},
                          {0, nullptr},
                          {32890, "Convert MIDI to &ZUD..."},
                          {33224, "ZUD View"}});

    return {edit, midi, CreatePlaybackMenu(frame, kMenuId, kPlaybackTitle)};
}
