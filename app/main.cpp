// The program's entry: the application object first, then the start-up sequence and the event loop.
#include <memory>

#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageView.h"
#include "ui/midi/MidiBaseFrame.h"
#include "ui/midi/MidiOverView.h"
#include "ui/score/Quillora4View.h"

int main(int argc, char** argv) {
    CQuillora4App application(argc, argv);
    // Score documents open in a score window whose panes are score views. Page images open in the image
    // window.
    application.SetTemplateClasses(
        CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
        [] { return new CZudFrame; }, [] { return new CQuillora4View; });
    // The MIDI document is the score document's class holding a sequence only; it opens in the MIDI window
    // on the track overview, as every further MIDI view of a score does.
    application.SetTemplateClasses(
        CQuillora4App::MidiTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
        [] { return new CMidiBaseFrame; }, [] { return new CMidiOverView; });
    application.SetTemplateClasses(
        CQuillora4App::ImageTemplate, [] { return std::make_unique<CImageDoc>(); },
        [] { return new CImageFrame; }, [] { return new CImageView; });
    if (!application.InitInstance()) {
        application.ExitInstance();
        // Handing the command line to the running program is this start's success.
        return application.HandedOver() ? 0 : 1;
    }
    const int code = application.exec();
    application.ExitInstance();
    return code;
}
