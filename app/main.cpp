// The program's entry: the application object first, then the start-up sequence and the event loop.
#include "app/Quillora4App.h"

int main(int argc, char** argv) {
    CQuillora4App application(argc, argv);
    if (!application.InitInstance())
        return application.ExitInstance() == 0 ? 1 : 1;
    const int code = application.exec();
    application.ExitInstance();
    return code;
}
