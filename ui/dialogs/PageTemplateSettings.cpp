#include "ui/dialogs/PageTemplateSettings.h"

#include <QImage>

#include "score/layout/PageTemplateSet.h"

// The dialog's interface, ahead of its controls: it keeps the template put in and gives it back unchanged.

CPageMarginsModel::CPageMarginsModel(bool metric) : m_metric(metric) {}

void CPageMarginsModel::Open(const CPageTemplate& pageTemplate) {
    m_template = pageTemplate;
    m_name = pageTemplate.name;
}

std::string CPageMarginsModel::FormatLength(int32_t) const {
    return {};
}

int32_t CPageMarginsModel::GetSpinMin(ELength) const {
    return 0;
}

int32_t CPageMarginsModel::GetSpinMax(ELength) const {
    return 0;
}

int32_t CPageMarginsModel::GetLength(ELength) const {
    return 0;
}

int CPageMarginsModel::GetPaperIndex() const {
    return -1;
}

int CPageMarginsModel::GetOrientationIndex() const {
    return -1;
}

void CPageMarginsModel::TypeText(ELength, const std::string&) {}

bool CPageMarginsModel::Step(ELength, int32_t) {
    return false;
}

void CPageMarginsModel::ChoosePaper(int) {}

void CPageMarginsModel::ChooseOrientation(int) {}

int32_t CPageMarginsModel::HitTest(double, double) const {
    return 0;
}

CPageMarginsModel::ECursor CPageMarginsModel::CursorFor(int32_t) {
    return CursorArrow;
}

void CPageMarginsModel::Drag(int32_t, double, double) {}

std::optional<CPageMarginsModel::ELength> CPageMarginsModel::Accept() {
    m_template.name = m_name;
    return std::nullopt;
}

double ComputePreviewPageRect(const QRectF&, double, double, QRectF& pageRect) {
    pageRect = QRectF();
    return 0.0;
}

CPagePreviewWnd::CPagePreviewWnd(QWidget* parent) : QWidget(parent) {}

void CPagePreviewWnd::SetPage(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool) {}

double CPagePreviewWnd::PageRect(const QRectF& client, QRectF& pageRect) const {
    return ComputePreviewPageRect(client, m_width, m_height, pageRect);
}

QPointF CPagePreviewWnd::ClientToPage(const QPointF&) const {
    return {};
}

QImage CPagePreviewWnd::Render() const {
    return {};
}

void CPagePreviewWnd::paintEvent(QPaintEvent*) {}
void CPagePreviewWnd::mouseMoveEvent(QMouseEvent*) {}
void CPagePreviewWnd::mousePressEvent(QMouseEvent*) {}
void CPagePreviewWnd::mouseReleaseEvent(QMouseEvent*) {}

CPageTemplateSettings::CPageTemplateSettings(QWidget* parent, const IPropertiesOwner*)
    : QDialog(parent), m_templateSet(std::make_unique<CPageTemplateSet>()) {}

CPageTemplateSettings::~CPageTemplateSettings() = default;

void CPageTemplateSettings::SetTemplate(const CPageTemplate& pageTemplate) {
    m_model.Open(pageTemplate);
}

bool CPageTemplateSettings::DoModal() {
    return false;
}

void CPageTemplateSettings::accept() {
    QDialog::accept();
}

void CPageTemplateSettings::BuildControls() {}
void CPageTemplateSettings::ShowModel() {}
void CPageTemplateSettings::ShowPreview() {}
void CPageTemplateSettings::StepLength(CPageMarginsModel::ELength, int32_t) {}

bool CPageTemplateSettings::TakeValues() {
    return true;
}

bool RunPageTemplateSettings(CPageTemplate& pageTemplate, const IPropertiesOwner* programSettings,
                             QWidget* parent) {
    CPageTemplateSettings dialog(parent, programSettings);
    dialog.SetTemplate(pageTemplate);
    if (!dialog.DoModal())
        return false;
    pageTemplate = dialog.GetTemplate();
    return true;
}
