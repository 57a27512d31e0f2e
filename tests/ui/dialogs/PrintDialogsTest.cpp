// The PDF driver configuration dialog: its choices as a table, and the dialog answered by script.
#include <QPushButton>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/ConfigPDFExportDlg.h"

namespace {

using Model = CConfigPDFExportModel;

class CPdfSettings : public IPropertiesOwner {
public:
    CPdfSettings() { RegisterProgramSettings(*this); }
};

// Presses the button whose text is given (button 1), or closes the dialog with Esc (any other button); the
// preferences dialog that may follow is cancelled. Every question is kept.
class CDriverAnswerer : public IUiAnswerer {
public:
    CDriverAnswerer(int button, std::string text) : m_button(button), m_text(std::move(text)) {
        SetUiAnswerer(this);
    }
    ~CDriverAnswerer() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question);
        SUiAnswer answer;
        if (question.kind == SUiQuestion::Dialog) {
            answer.button = m_button;
            answer.text = m_text;
        } else {
            answer.button = 2;
        }
        return answer;
    }
    std::vector<SUiQuestion> asked;

private:
    int m_button;
    std::string m_text;
};

} // namespace

TEST(ConfigPdfExportModel, OnlyAnotherPrinterOrAnInstalledDriverCanPrint) {
    struct SCase {
        int32_t driver;
        Model::Installed installed;
        bool usable;
    };
    const SCase cases[] = {
        {0, {true, true, true}, false}, // nothing chosen
        {1, {false, false, false}, false},
        {1, {true, false, false}, true},
        {2, {true, false, true}, false},
        {2, {false, true, false}, true},
        {3, {false, false, true}, true},
        {4, {false, false, false}, true}, // another printer counts as installed
        {5, {true, true, true}, false},
        {-1, {true, true, true}, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Model::IsUsable(c.driver, c.installed), c.usable) << c.driver;
}

TEST(ConfigPdfExportModel, DriversThatAreNotInstalledAreNotOffered) {
    const Model none;
    for (int id : {Model::IdCutePdf, Model::IdPdf995, Model::IdPdfCreator}) {
        EXPECT_FALSE(none.IsEnabled(id)) << id;
        EXPECT_NE(none.GetButtonText(id).find("(not available)"), std::string::npos) << id;
        EXPECT_EQ(none.Press(id).driver, -1) << id;
        EXPECT_FALSE(none.Press(id).openPreferences) << id;
    }
    EXPECT_TRUE(none.IsEnabled(Model::IdPreferences));
    EXPECT_EQ(none.GetButtonText(Model::IdPreferences), "Open preferences for more options...");
    EXPECT_TRUE(none.Press(Model::IdPreferences).openPreferences);
    EXPECT_EQ(none.Press(Model::IdPreferences).driver, -1);

    // An installed driver is offered under its plain text and is chosen by its number.
    const Model pdf995({false, true, false});
    EXPECT_EQ(pdf995.GetButtonText(Model::IdPdf995), "Use PDF995");
    EXPECT_TRUE(pdf995.IsEnabled(Model::IdPdf995));
    EXPECT_EQ(pdf995.Press(Model::IdPdf995).driver, 2);
    EXPECT_EQ(pdf995.GetButtonText(Model::IdCutePdf), "Use CutePDF (not available)");
}

TEST(ConfigPdfExportDialog, EscKeepsThePreferenceAndButtonsActOnTheSettings) {
    CPdfSettings settings;
    settings.SetPreferenceInt(Model::kPreferenceDriver, 0);
    {
        // Esc: nothing changes.
        CDriverAnswerer user(2, {});
        CConfigPDFExportDlg dialog(settings, {});
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_EQ(settings.GetPreferenceInt(Model::kPreferenceDriver), 0);
        ASSERT_EQ(user.asked.size(), 1u);
        EXPECT_EQ(user.asked[0].caption, "PDF driver configuration...");
        EXPECT_EQ(user.asked[0].buttons.size(), 4u);
    }
    {
        // A driver that is not offered cannot be pressed.
        CDriverAnswerer user(1, "Use CutePDF (not available)");
        CConfigPDFExportDlg dialog(settings, {});
        EXPECT_FALSE(dialog.GetButton(Model::IdCutePdf)->isEnabled());
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_EQ(settings.GetPreferenceInt(Model::kPreferenceDriver), 0);
    }
    {
        // An installed driver is stored.
        CDriverAnswerer user(1, "Use PDFCreator");
        CConfigPDFExportDlg dialog(settings, {false, false, true});
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(settings.GetPreferenceInt(Model::kPreferenceDriver), 3);
    }
    {
        // The preferences open (and are cancelled here); the dialog closes with 1.
        settings.SetPreferenceInt(Model::kPreferenceDriver, 0);
        CDriverAnswerer user(1, "Open preferences for more options...");
        CConfigPDFExportDlg dialog(settings, {});
        EXPECT_EQ(dialog.DoModal(), 1);
        ASSERT_EQ(user.asked.size(), 2u);
        EXPECT_EQ(user.asked[1].kind, SUiQuestion::PropertiesDialog);
        EXPECT_EQ(settings.GetPreferenceInt(Model::kPreferenceDriver), 0);
    }
}
