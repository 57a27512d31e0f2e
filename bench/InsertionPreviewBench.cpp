// One update of the insertion preview as the pointer moves over a staff with a note tool chosen: the old
// ghost taken off and the new one drawn by exclusive or into a window-sized back buffer, on the layout
// fixture (three pages of two-staff systems).

#include <memory>

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/NoteInsertPreview.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/ui/score/ImageDirectDC.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

// A view whose back buffer is a window of 1200 x 800 pixels onto the canvas.
class CBufferView : public CQuietEditorView {
public:
    QImage buffer{1200, 800, QImage::Format_RGB32};
    DcPoint origin;

    CBufferView() { buffer.fill(Qt::white); }
    IDrawContext* GetDirectDC() override { return m_direct.Open(buffer, origin); }
    void ReleaseDirectDC(IDrawContext*) override { m_direct.Close(); }

private:
    CImageDirectDC m_direct;
};

void BM_InsertionPreviewUpdate(benchmark::State& state) {
    FixtureScore fixture;
    CBufferView view;
    CPaletteManager palette;
    CScoreEditor editor(fixture.score.get(), nullptr, &view);
    editor.SetPalette(&palette);
    editor.SetZoom(10.0);
    editor.RefreshLayoutState();
    CRecordingDrawContext screen;
    editor.DrawScore(screen, tagLayoutRect{});
    palette.SetToolMode(CPaletteManager::ModeInsert);
    palette.SetCurrentTool(16402); // Note 1/4
    const PainterStaffRecord& staff = editor.GetPainter().GetPages()[0].staffs[0];
    const int32_t x = editor.GetPainter().Dev(staff.originX + staff.width / 2);
    const int32_t y = staff.topY + 2 * staff.spacing;
    view.origin = DcPoint{600 - x, 400 - y};
    editor.OnMouseMove(x, y, 0);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over the staff, one line spacing apart.
        step = (step + 1) % 8;
        editor.UpdateInsertionPreview(x + step * 3, y + (step - 4) * staff.spacing / 2);
    }
    benchmark::DoNotOptimize(view.buffer.constBits());
}
BENCHMARK(BM_InsertionPreviewUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
