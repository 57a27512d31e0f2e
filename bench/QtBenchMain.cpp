// The main of the benchmarks that draw or open windows: Qt offscreen, the music font loaded, and the
// application on main's stack for the whole run, so that Qt's fonts are released before its statics.
#include <QApplication>
#include <QFontDatabase>
#include <QString>

#include <benchmark/benchmark.h>

#include "tests/BuildPaths.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QString::fromUtf8(QUILLORA_MUSIC_FONT));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
