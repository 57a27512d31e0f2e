/*
 * Both update entries end in ForwardToConsole, which passes the code and data to the playback
 * console along with the view's document. The document is looked up again on each call, so no
 * pointer to it is kept here. One that is not a CDocumentContext becomes null: GetMidi then
 * returns null, and the console is called with a null document.
 */
#include "ui/midi/MidiConsoleViewProxy.h"

#include "app/Document.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "midi/playback/PlaybackConsole.h"
#include "score/model/DocumentContext.h"

namespace {

// Null while there is no application object; a proxy made then without a parent has none.
QWidget* MainWindow() {
    CQuillora4App* app = CQuillora4App::GetApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
}

} // namespace

CMidiConsoleViewProxy::CMidiConsoleViewProxy(QWidget* parent)
    : CView(parent != nullptr ? parent : MainWindow()) {
    setObjectName("MidiConsoleViewProxy");
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_DontShowOnScreen);
    hide();
}

CMidiConsoleViewProxy::~CMidiConsoleViewProxy() = default;

CMidi* CMidiConsoleViewProxy::GetMidi() const {
    auto* document = dynamic_cast<CDocumentContext*>(GetDocument());
    return document != nullptr ? document->GetMidi() : nullptr;
}

void CMidiConsoleViewProxy::OnMidiUpdate(CView* /*sender*/, int32_t hint, CMidiHint* data) {
    ForwardToConsole(hint, data);
}

void CMidiConsoleViewProxy::OnUpdate(CView* /*sender*/, intptr_t hint, void* data) {
    // The document's views are told with MIDI hint objects (or none) as data.
    ForwardToConsole(int32_t(hint), static_cast<CMidiHint*>(data));
}

void CMidiConsoleViewProxy::ForwardToConsole(int32_t code, CMidiHint* data) {
    UpdatePlaybackConsole(dynamic_cast<CDocumentContext*>(GetDocument()), code, data);
}

void CMidiConsoleViewProxy::paintEvent(QPaintEvent* /*event*/) {}
