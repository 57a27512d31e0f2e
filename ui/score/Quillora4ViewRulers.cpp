// The score view's rulers (drawing, marker drags) and its navigation commands: Go To and Image Information.

#include <QPainter>
#include <algorithm>
#include <string>

#include "app/DocTemplate.h"
#include "app/Quillora4Doc.h"
#include "score/model/PropertiesOwner.h"
#include "ui/image/ImageInfoDlg.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ViewRuler.h"

namespace {

constexpr uint32_t kGoToCommand = 32876;
constexpr uint32_t kImageInformationCommand = 32815;
// Program setting 48: the length unit of rulers and dialogs (0 inches, 1 centimetres).
constexpr int32_t kLengthUnitPreference = 48;
// Page units per inch and per centimetre.
constexpr double kUnitsPerInch = 9144.0;
constexpr double kUnitsPerCentimetre = 3600.0;

} // namespace

// ---- Rulers

double CQuillora4View::GetRulerUnit() const {
    const IPropertiesOwner* settings = GetProgramSettings();
    const int32_t unit = settings != nullptr ? settings->GetPreferenceInt(kLengthUnitPreference) : 0;
    if (unit == 1)
        return m_zoom * kUnitsPerCentimetre / 100.0;
    if (unit == 0)
        return m_zoom * kUnitsPerInch / 100.0;
    return 1.0;
}

CViewRuler& CQuillora4View::GetHorizontalRuler() const {
    if (!m_rulers[0])
        m_rulers[0] = std::make_shared<CViewRuler>(false, *const_cast<CQuillora4View*>(this));
    return *m_rulers[0];
}

CViewRuler& CQuillora4View::GetVerticalRuler() const {
    if (!m_rulers[1])
        m_rulers[1] = std::make_shared<CViewRuler>(true, *const_cast<CQuillora4View*>(this));
    return *m_rulers[1];
}

void CQuillora4View::FillRulers() {
    if (m_editor == nullptr || IsImagePane())
        return;
    // A marker being dragged keeps its place until it is dropped.
    if (IsRulerDragging())
        return;
    m_editor->FillRulers(GetVerticalRuler(), GetHorizontalRuler());
}

void CQuillora4View::DrawRulers(QPainter& painter) const {
    // In the client's own coordinates, whatever the score's drawing left in the painter. The horizontal ruler
    // first, so that the vertical one's corner box lies over it.
    painter.save();
    painter.resetTransform();
    painter.setClipping(false);
    GetHorizontalRuler().Draw(painter);
    GetVerticalRuler().Draw(painter);
    painter.restore();
}

void CQuillora4View::RepaintRulers() {
    if (!m_backBuffer.isNull()) {
        QPainter painter(&m_backBuffer);
        DrawRulers(painter);
    }
    update();
}

bool CQuillora4View::IsRulerDragging() const {
    return (m_rulers[0] && m_rulers[0]->IsDragging()) || (m_rulers[1] && m_rulers[1]->IsDragging());
}

void CQuillora4View::BeginRulerDrag(const QPoint& point) {
    m_rulerPressed = true;
    if (point.y() < GetTopStrip())
        GetHorizontalRuler().HitTest(point.x(), point.y());
    else if (point.x() < GetLeftStrip())
        GetVerticalRuler().HitTest(point.x(), point.y());
}

void CQuillora4View::DragRuler(const QPoint& point) {
    if (GetHorizontalRuler().IsDragging())
        GetHorizontalRuler().Drag(point.x());
    if (GetVerticalRuler().IsDragging())
        GetVerticalRuler().Drag(point.y());
}

void CQuillora4View::EndRulerDrag() {
    m_rulerPressed = false;
    // Each ruler reports its dragged marker, if any, through OnRulerMarkerMoved.
    GetHorizontalRuler().Drop();
    GetVerticalRuler().Drop();
    if (m_editor != nullptr)
        m_editor->EnsureLayoutCurrent();
}

void CQuillora4View::OnRulerMarkerMoved(int32_t id, int32_t position) {
    if (m_editor == nullptr || IsDocumentBusy())
        return;
    m_editor->MoveRulerMarker(id, position);
    UpdateAllViews();
}

// ---- Navigation commands

void CQuillora4View::OnGoTo() {
    if (m_editor == nullptr)
        return;
    // "Open target in new view": one more window on the document, whose editor does the going.
    m_editor->SetNewWindowOpener([this]() -> CScoreEditor* {
        CQuillora4Doc* document = GetScoreDocument();
        CMultiDocTemplate* docTemplate = document != nullptr ? document->GetDocTemplate() : nullptr;
        if (docTemplate == nullptr || docTemplate->CreateNewFrame(document) == nullptr)
            return nullptr;
        auto* view = dynamic_cast<CQuillora4View*>(document->GetViews().back());
        return view != nullptr && view != this ? view->GetEditor() : nullptr;
    });
    m_editor->GoToDialog();
    m_editor->SetNewWindowOpener(nullptr);
}

void CQuillora4View::OnImageInformation() {
    std::string path;
    int32_t imagePage = 0;
    if (m_editor == nullptr || !m_editor->GetImageInfo(path, imagePage))
        return;
    ShowImageFileInfo(path, imagePage);
}

void CQuillora4View::AddNavigationCommands() {
    AddCommand(
        kGoToCommand, [this] { OnGoTo(); },
        [this](CCmdUI& ui) {
            if (m_editor != nullptr && IsScoreReady())
                ui.Enable();
            else
                ui.Disable("The score is not ready");
        });
    AddCommand(
        kImageInformationCommand, [this] { OnImageInformation(); },
        [this](CCmdUI& ui) {
            std::string path;
            int32_t imagePage = 0;
            if (m_editor != nullptr && IsScoreReady() && m_editor->GetImageInfo(path, imagePage))
                ui.Enable();
            else
                ui.Disable("The page has no scanned image");
        });
}
