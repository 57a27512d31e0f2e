/*
 * Reads the text in given boxes of one page image and prints the characters found as JSON.
 * RunReadTextCommand takes the steps in order: ParseReadTextArguments sorts the words,
 * ParseBoxList fills the boxes from a file when one was named, CRecogItem loads the page, and a
 * recogniser per box reads it. CharListJson turns each recogniser's characters into a list.
 * Arguments, files and the page are checked before the classifier library is set up, so wrong
 * input ends with the bad-arguments status, while a std::exception from the reading gives the
 * failed status. Results go out only after the last box.
 */
#include "tools/readtext/ReadTextCommand.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <system_error>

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
        // from_chars allows a minus sign but no space or plus sign, so "10, 20,30,40" fails at the
        // second number. A value outside int32_t fails too.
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
            continue;
        }
        if (word == "--one-character") {
            arguments.oneCharacter = true;
            continue;
        }
        // "--box L,T,R,B", "--box=L,T,R,B", and the same for --boxes FILE.
        const size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        // For --box=1,2,3,4 equals is 5, which gives the name --box and a value from position 6.
        // With npos, substr keeps the whole word; a page name such as a=b.png has no leading
        // dashes and is not split.
        const std::string name = word.substr(0, equals);
        if (name == "--box" || name == "--boxes") {
            std::string value;
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < argv.size()) {
                // Advancing i uses the value up, so the loop does not take it for a page or an
                // option; a box that starts with a negative number, such as -5,0,20,20, therefore
                // works in this form.
                value = argv[++i];
            } else {
                error = name + (name == "--box" ? " needs L,T,R,B" : " needs a file");
                return false;
            }
            // One flag serves both options, so a command line gives either one box or one file.
            if (hasBox) {
                error = "one --box or one --boxes file only";
                return false;
            }
            hasBox = true;
            if (name == "--boxes") {
                arguments.boxesFile = value;
                continue;
            }
            TPixelRect box;
            if (!ParseBox(value, box)) {
                error = "--box takes four integers L,T,R,B, not \"" + value + "\"";
                return false;
            }
            arguments.boxes.push_back(box);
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
    // Help is answered before the page and box checks, so --help works on its own.
    if (arguments.help)
        return true;
    if (arguments.page.empty()) {
        error = "no page image given";
        return false;
    }
    if (!hasBox) {
        error = "no box given (--box L,T,R,B or --boxes FILE)";
        return false;
    }
    return true;
}

std::string ReadTextUsage() {
    return "usage: quillora-read-text PAGE (--box L,T,R,B | --boxes FILE) [--one-character]\n"
           "Reads the text of a box (page pixels, right and bottom exclusive) of the page image's first "
           "page\n"
           "and prints the characters as one JSON list; with --boxes one list a line for every box of the "
           "file.\n"
           "  --box L,T,R,B          the box to read\n"
           "  --boxes FILE           the boxes to read, one L,T,R,B a line\n"
           "  --one-character        read each box as one character\n"
           "  --help, -h             this text\n";
}

bool ParseBoxList(const std::string& text, std::vector<TPixelRect>& boxes, std::string& error) {
    // A JSON list of lists of four integers: [[l, t, r, b], ...].
    size_t at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    };
    // Moves on only when the character matches; otherwise at stays on the byte that did not fit,
    // which is the position fail reports.
    const auto take = [&](char expected) {
        skipSpace();
        if (at < text.size() && text[at] == expected) {
            ++at;
            return true;
        }
        return false;
    };
    // Returns false so that it can end a return expression: at == text.size() || fail(...) is true
    // at the end of the text and sets the error otherwise.
    const auto fail = [&](const std::string& what) {
        error = "not a JSON list of boxes [l, t, r, b]: " + what + " at byte " + std::to_string(at);
        return false;
    };
    if (!take('['))
        return fail("no list");
    // The empty list needs its own test because the loop below asks for a box at once. For the
    // same reason a comma after the last box is refused.
    if (take(']')) {
        skipSpace();
        return at == text.size() || fail("text after the list");
    }
    do {
        if (!take('['))
            return fail("no box");
        int32_t values[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && !take(','))
                return fail("a box of fewer than four numbers");
            skipSpace();
            // from_chars skips no space itself, hence skipSpace before it. It stops at the point
            // of 1.5, so the next take fails and fractions are refused.
            const auto [next, result] =
                std::from_chars(text.data() + at, text.data() + text.size(), values[i]);
            if (result != std::errc())
                return fail("no integer");
            at = size_t(next - text.data());
        }
        if (!take(']'))
            return fail("a box of more than four numbers");
        boxes.push_back({values[0], values[1], values[2], values[3]});
    } while (take(','));
    if (!take(']'))
        return fail("an unclosed list");
    skipSpace();
    return at == text.size() || fail("text after the list");
}

// No quotes are added around text and altText here, so JsonString has to supply them. An empty
// vector gives [] and not an empty string, and RunReadTextCommand builds on that.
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
    if (!arguments.boxesFile.empty()) {
        std::ifstream file;
        // A directory can open as a stream on some platforms, so only a regular file is opened; a
        // failure of either kind ends in the is_open test.
        if (fs::is_regular_file(fs::path(arguments.boxesFile), fsError))
            file.open(arguments.boxesFile, std::ios::binary);
        if (!file.is_open()) {
            err << "quillora-read-text: " << arguments.boxesFile << ": no such file\n";
            return kReadTextBadArguments;
        }
        std::stringstream text;
        text << file.rdbuf();
        if (!ParseBoxList(text.str(), arguments.boxes, error)) {
            err << "quillora-read-text: " << arguments.boxesFile << ": " << error << "\n";
            return kReadTextBadArguments;
        }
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
        // A null grey image is no error: SetImage is skipped and the reading goes on.
        if (std::shared_ptr<sagacor::Image> grey = sagacor::MakeGreyPageImage(*item.GetGreyImage()))
            library.SetImage(std::move(grey));
        library.LoadNets();
        // One recogniser per box, as every caller of the program builds one per call.
        std::string lists;
        for (const TPixelRect& box : arguments.boxes) {
            CTextRecognizer recognizer(&library, 0);
            if (arguments.oneCharacter)
                recognizer.RecognizeCharacter(item.GetWorkingImage(), box.left, box.top, box.right,
                                              box.bottom);
            else
                recognizer.Run(item.GetWorkingImage(), box.left, box.top, box.right, box.bottom);
            // CharListJson returns at least [], so lists is empty only before the first box and
            // the comma falls just between lists.
            lists += (lists.empty() ? "" : ", ") + CharListJson(recognizer.GetCharList());
        }
        // A single --box prints its list as it is; a boxes file adds an outer list, so two boxes
        // give [[...], [...]] and a file with no boxes gives [].
        out << (arguments.boxesFile.empty() ? lists : "[" + lists + "]") << std::endl;
    } catch (const std::exception& exception) {
        err << "quillora-read-text: " << exception.what() << "\n";
        return kReadTextFailed;
    }
    return kReadTextDone;
}
