#include "tools/readtext/ReadTextCommand.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>

#include "platform/JsonText.h"
#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/OcrChar.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/TextRecognizer.h"
#include "recognition/engine/RecogList.h"

namespace fs = std::filesystem;

namespace {

// "L,T,R,B": four integers.
bool ParseBox(const std::string& text, TPixelRect& box) {
    int32_t values[4] = {};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != ',')
                return false;
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, values[i]);
        if (error != std::errc())
            return false;
        at = next;
    }
    if (at != end)
        return false;
    box.Set(values[0], values[1], values[2], values[3]);
    return true;
}

} // namespace

bool ParseReadTextArguments(const std::vector<std::string>& argv, SReadTextArguments& arguments,
                            std::string& error) {
    arguments = SReadTextArguments{};
    bool hasBox = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        if (word == "--help" || word == "-h") {
            arguments.help = true;
        } else if (word == "--one-character") {
            arguments.oneCharacter = true;
        } else if (word == "--box" || word.rfind("--box=", 0) == 0) {
            std::string value;
            if (word != "--box") {
                value = word.substr(6);
            } else if (i + 1 < argv.size()) {
                value = argv[++i];
            } else {
                error = "--box needs L,T,R,B";
                return false;
            }
            if (!ParseBox(value, arguments.box)) {
                error = "--box takes four integers L,T,R,B, not \"" + value + "\"";
                return false;
            }
            hasBox = true;
        } else if (!word.empty() && word[0] == '-' && word != "-") {
            error = "unknown option " + word;
            return false;
        } else if (arguments.page.empty()) {
            arguments.page = word;
        } else {
            error = "one page image only";
            return false;
        }
    }
    if (arguments.help)
        return true;
    if (arguments.page.empty()) {
        error = "no page image given";
        return false;
    }
    if (!hasBox) {
        error = "no box given (--box L,T,R,B)";
        return false;
    }
    return true;
}

std::string ReadTextUsage() {
    return "usage: quillora-read-text PAGE --box L,T,R,B [--one-character]\n"
           "Reads the text of the box (page pixels, right and bottom exclusive) of the page image's first "
           "page\n"
           "and prints the characters as one JSON list.\n"
           "  --box L,T,R,B          the box to read\n"
           "  --one-character        read the box as one character\n"
           "  --help, -h             this text\n";
}

std::string CharListJson(const std::vector<tagOcrChar>& chars) {
    std::string out = "[";
    for (size_t i = 0; i < chars.size(); ++i) {
        const tagOcrChar& c = chars[i];
        out += i ? ", " : "";
        out += "{\"box\": [" + std::to_string(c.left) + ", " + std::to_string(c.top) + ", " +
               std::to_string(c.right) + ", " + std::to_string(c.bottom) +
               "], \"text\": " + JsonString(c.text) + ", \"alt\": " + JsonString(c.altText) +
               ", \"status\": " + std::to_string(c.status) + ", \"line\": " + std::to_string(c.lineNumber) +
               "}";
    }
    return out + "]";
}

int RunReadTextCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    SReadTextArguments arguments;
    std::string error;
    if (!ParseReadTextArguments(argv, arguments, error)) {
        err << "quillora-read-text: " << error << "\n" << ReadTextUsage();
        return kReadTextBadArguments;
    }
    if (arguments.help) {
        out << ReadTextUsage();
        return kReadTextDone;
    }
    std::error_code fsError;
    if (!fs::is_regular_file(fs::path(arguments.page), fsError)) {
        err << "quillora-read-text: " << arguments.page << ": no such file\n";
        return kReadTextBadArguments;
    }
    // The page as a recognition job loads it: the 1-bit working page (set bits are paper) and the grey page.
    CRecogItem item(arguments.page, 1, nullptr);
    if (!item.LoadPageImage(true)) {
        err << "quillora-read-text: " << arguments.page
            << ": the page image cannot be read as a page to recognise\n";
        return kReadTextBadArguments;
    }

    try {
        // The classifier library as the page driver sets it up for a page.
        sagacor::Sagacor library;
        if (std::shared_ptr<sagacor::Image> grey = sagacor::MakeGreyPageImage(*item.GetGreyImage()))
            library.SetImage(std::move(grey));
        library.LoadNets();
        CTextRecognizer recognizer(&library, 0);
        const TPixelRect& box = arguments.box;
        if (arguments.oneCharacter)
            recognizer.RecognizeCharacter(item.GetWorkingImage(), box.left, box.top, box.right, box.bottom);
        else
            recognizer.Run(item.GetWorkingImage(), box.left, box.top, box.right, box.bottom);
        out << CharListJson(recognizer.GetCharList()) << std::endl;
    } catch (const std::exception& exception) {
        err << "quillora-read-text: " << exception.what() << "\n";
        return kReadTextFailed;
    }
    return kReadTextDone;
}
