/*
 * Carries the command from its argument words to the MusicXML output and a one-line JSON report.
 * The words pass through an option table into SRecogniseArguments; settings are then laid over
 * registered defaults, and classifier tables and output paths are checked before a page is loaded.
 * The job list, score, settings, tables and trace meet in RunRecognitionJobs, after which the
 * trace is written first and the score exported second. An SReport gathers times, status and files
 * on the way and is printed at each exit from the loading of the pages onwards.
 */
#include "tools/recognise/RecogniseCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>

#include "exchange/musicxml/MusicXmlExport.h"
#include "exchange/musicxml/MusicXmlWriter.h"
#include "image/ImageHooks.h"
#include "platform/JsonText.h"
#include "platform/MemoryProfileStore.h"
#include "platform/UiRequests.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecognitionRun.h"
#include "score/model/DocumentContext.h"
#include "score/model/DocumentSettings.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/PropertyItem.h"
#include "score/model/PropertySet.h"
#include "score/structure/Score.h"
#include "tools/recognise/ClassifierTableFolder.h"
#include "tools/recognise/ClassifyCallTrace.h"

namespace fs = std::filesystem;

namespace {

// No table for any net or linear glyph classifier: every net stays unloaded and answers nothing, and the
// linear classifiers answer no class. What such a run reads depends on no trained table at all.
class CNoClassifierTables final : public sagacor::INetTableSource {
public:
    std::span<const float> GetNetTable(std::string_view) const override { return {}; }
    std::span<const std::byte> GetLinearTable(std::string_view) const override { return {}; }
};

// The largest worker count the command takes.
constexpr int kMostThreads = 256;

// ---- Arguments

bool ParseInt(const std::string& text, int64_t lowest, int64_t highest, int64_t& value) {
    // from_chars skips no spaces and takes no plus sign, and the test against end refuses trailing
    // text, so "12x" fails although 12 was parsed. A number outside the range has already been
    // stored in value when the answer is false, so callers use value only after true.
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty() && value >= lowest && value <= highest;
}

// One option of the command line: its names, the value it takes (null for none), its help and what it does
// with the value. A later option is one more row.
struct SOption {
    const char* name;
    const char* alias; // null for none
    const char* value; // the value's name in the usage, null for an option without a value
    const char* help;
    // Answers false with the error set to refuse the value. The value is an empty string for an
    // option that takes none.
    std::function<bool(SRecogniseArguments&, const std::string&, std::string&)> apply;
};

// Built on the first call and kept until the program ends, so pointers into it stay good. The
// parser and the usage text both read this table, and its order is the order of the help.
const std::vector<SOption>& Options() {
    static const std::vector<SOption> options = {
        {"-o", "--output", "OUT.musicxml", "the MusicXML file to write (required)",
         [](SRecogniseArguments& a, const std::string& value, std::string& error) {
             // An empty value can arrive from "--output=" or from an empty word after the option.
             if (value.empty()) {
                 error = "-o needs a file name";
                 return false;
             }
             a.output = value;
             return true;
         }},
        {"--threads", nullptr, "N", "recognition workers, 1 to 256 (default 1)",
         [](SRecogniseArguments& a, const std::string& value, std::string& error) {
             int64_t threads = 0;
             if (!ParseInt(value, 1, kMostThreads, threads)) {
                 error = "--threads takes a whole number from 1 to " + std::to_string(kMostThreads);
                 return false;
             }
             a.threads = int(threads);
             return true;
         }},
        {"--setting", nullptr, "ID=VALUE",
         "a program setting or preference (a switch 0/1 or a whole number) over its default; repeatable",
         [](SRecogniseArguments& a, const std::string& value, std::string& error) {
             // The split is at the first equals sign: "12=3" gives id 12 and the text "3". The
             // text stays unparsed because its type is known only from the registered item; "12="
             // passes here and is refused in ApplySetting.
             const size_t equals = value.find('=');
             int64_t id = 0;
             if (equals == std::string::npos || !ParseInt(value.substr(0, equals), 0, INT32_MAX, id)) {
                 error = "--setting takes ID=VALUE with a numeric ID, not '" + value + "'";
                 return false;
             }
             // Entries are kept in command-line order and applied in that order, so a repeated id
             // is set again by the later one.
             a.settings.emplace_back(int(id), value.substr(equals + 1));
             return true;
         }},
        {"--classifier-tables", nullptr, "FOLDER",
         "the classifier nets' tables (<net name>.bin) in FOLDER replace the built-in ones for this run",
         [](SRecogniseArguments& a, const std::string& value, std::string& error) {
             if (value.empty()) {
                 error = "--classifier-tables needs a folder";
                 return false;
             }
             a.classifierTables = value;
             return true;
         }},
        {"--no-classifier-tables", nullptr, nullptr,
         "run with no classifier table at all: every net answers nothing and the linear glyph classifiers "
         "answer no class (the tables' trainer records the callers' boxes this way, so its examples do not "
         "depend on the tables built in)",
         [](SRecogniseArguments& a, const std::string&, std::string&) {
             // The clash with --classifier-tables is not tested here, since that option may still
             // follow; RunRecogniseCommand tests it once all words are read.
             a.noClassifierTables = true;
             return true;
         }},
        {"--trace-classifiers", nullptr, "FILE",
         "write every classify call of the run's pages to FILE, one tab-separated line a call",
         [](SRecogniseArguments& a, const std::string& value, std::string& error) {
             if (value.empty()) {
                 error = "--trace-classifiers needs a file name";
                 return false;
             }
             a.classifierTrace = value;
             return true;
         }},
        {"-h", "--help", nullptr, "this text",
         [](SRecogniseArguments& a, const std::string&, std::string&) {
             a.help = true;
             return true;
         }},
    };
    return options;
}

// Names match in full, so a shortened form such as --thread is unknown.
const SOption* FindOption(const std::string& name) {
    for (const SOption& option : Options())
        if (name == option.name || (option.alias && name == option.alias))
            return &option;
    return nullptr;
}

// ---- Settings

// The registered item of that id in the set, or null.
CPropertyItem* FindSetting(CPropertySet* set, int id) {
    return set ? set->FindItem(id) : nullptr;
}

// Sets a registered switch or number of the program's settings (or, failing that, preferences).
bool ApplySetting(IPropertiesOwner& program, int id, const std::string& value, std::string& error) {
    // Settings are searched before preferences, so an id registered in both changes the setting
    // only. isSetting remembers which set held the item, because each set has its own setters.
    CPropertyItem* item = FindSetting(program.GetSettingSet(), id);
    const bool isSetting = item != nullptr;
    if (!item)
        item = FindSetting(program.GetPreferenceSet(), id);
    if (!item) {
        error = "setting " + std::to_string(id) + " is not registered";
        return false;
    }
    int64_t number = 0;
    // The item's type decides how the text is read: "true" is good for a switch but refused for a
    // number, while "2" is refused for a switch.
    switch (item->GetTypeLetter()) {
    case 'b': {
        const bool on = value == "1" || value == "true";
        if (!on && value != "0" && value != "false") {
            error = "setting " + std::to_string(id) + " is a switch: give 0 or 1, not '" + value + "'";
            return false;
        }
        isSetting ? program.SetSettingBool(id, on) : program.SetPreferenceBool(id, on);
        return true;
    }
    case 'i':
        // The limits are those of int32_t, so the casts below lose nothing.
        if (!ParseInt(value, INT32_MIN, INT32_MAX, number)) {
            error = "setting " + std::to_string(id) + " is a whole number, not '" + value + "'";
            return false;
        }
        isSetting ? program.SetSettingInt(id, int32_t(number))
                  : program.SetPreferenceInt(id, int32_t(number));
        return true;
    default:
        error = "setting " + std::to_string(id) + " is neither a switch nor a whole number";
        return false;
    }
}

// ---- The run's surroundings

// The score document the run fills, as far as the model asks for one: its object ids, and its own settings
// registered as a new score document registers them (from the same profile as the program's settings). Its
// recognised layout stays as found, as in a document made by recognition.
class CCommandDocument : public CDocumentContext, public IPropertiesOwner {
public:
    // The base class is complete before the body runs, so the document can be handed over as the
    // owner to register settings on. GetSettings later answers the same object.
    explicit CCommandDocument(IProfileStore* profile) : IPropertiesOwner(profile) {
        RegisterDocumentSettings(*this);
    }
    ObjectIdCounter* GetIdCounter() override { return &m_ids; }
    IPropertiesOwner* GetSettings() override { return this; }
    bool IsAutoSpacing() override { return false; }

private:
    ObjectIdCounter m_ids{0};
};

// Prints every message box of the run on one line of stderr and answers OK, so the run goes on as a user
// pressing OK everywhere would let it.
class CPrintingAnswerer : public IUiAnswerer {
public:
    // Only a reference to the stream is kept, so the stream must outlive the answerer.
    explicit CPrintingAnswerer(std::ostream& err) : m_err(err) {}
    SUiAnswer Answer(const SUiQuestion& question) override {
        std::string line = question.caption.empty() ? question.text : question.caption + ": " + question.text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        {
            // The line is put together before the lock is taken; the lock covers just the output,
            // so messages from two threads do not mix within a line.
            std::lock_guard lock(m_mutex);
            m_err << line << std::endl;
        }
        return SUiAnswer{};
    }

private:
    std::mutex m_mutex;
    std::ostream& m_err;
};

// Installs an answerer for the lifetime of the scope.
class CAnswererScope {
public:
    // The answerer in force is read before the new one replaces it. Scopes must therefore end in
    // the reverse order of their making, as local variables do.
    explicit CAnswererScope(IUiAnswerer* answerer) : m_previous(GetUiAnswerer()) { SetUiAnswerer(answerer); }
    ~CAnswererScope() { SetUiAnswerer(m_previous); }
    CAnswererScope(const CAnswererScope&) = delete;
    CAnswererScope& operator=(const CAnswererScope&) = delete;

private:
    IUiAnswerer* m_previous;
};

// The first message of the image library's readers, kept to explain a file they cannot read, so that the
// command says it on its one line instead of the library printing its own lines.
std::mutex g_readerMutex;
// Global because the hook is a plain function with no argument for an object of the caller's;
// g_readerMutex guards it.
std::string g_readerMessage;

// Text beyond 511 characters is cut off by the buffer. Once a message is kept, later ones are
// dropped until Take empties the string.
void KeepReaderMessage(const char* routine, int /*level*/, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard lock(g_readerMutex);
    if (g_readerMessage.empty())
        g_readerMessage = routine ? std::string(routine) + ": " + text : std::string(text);
}

// Keeps the readers' messages for the lifetime of the scope.
class CReaderMessageScope {
public:
    CReaderMessageScope() : m_previous(SetImageMessageHook(&KeepReaderMessage)) {}
    ~CReaderMessageScope() { SetImageMessageHook(m_previous); }
    CReaderMessageScope(const CReaderMessageScope&) = delete;
    CReaderMessageScope& operator=(const CReaderMessageScope&) = delete;
    // The first message kept, removing it.
    static std::string Take() {
        std::lock_guard lock(g_readerMutex);
        std::string message = std::move(g_readerMessage);
        // A moved-from string has no specified content, and KeepReaderMessage stores a new message
        // only when it finds this one empty.
        g_readerMessage.clear();
        std::replace(message.begin(), message.end(), '\n', ' ');
        return message;
    }

private:
    ImageMessageHookFn m_previous;
};

// ---- Output

std::string JsonSeconds(double seconds) {
    // The result goes into the report unquoted, as a JSON number: 1.23456 seconds become 1.235.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Filled step by step by RunRecogniseCommand. files stays empty until the export has succeeded, so
// a report printed earlier shows "musicxml" as null.
struct SReport {
    std::vector<std::string> pages;
    std::string status;
    TRecognitionTimes times;
    double exportSeconds = 0;
    std::vector<std::string> files; // the MusicXML files written
};

// The one line on stdout. "musicxml" is the file written (null when none); a score of several parts is
// written as one file a part, all of them listed in "parts".
void PrintReport(std::ostream& out, const SReport& report) {
    // With files a and b, "musicxml" is a and "parts" lists a and b; with a single file "parts" is
    // left out. Paths and status go through JsonString, which gives them their quotes.
    out << "{\"pages\": [";
    for (size_t i = 0; i < report.pages.size(); ++i)
        out << (i ? ", " : "") << JsonString(report.pages[i]);
    out << "], \"status\": " << JsonString(report.status)
        << ", \"seconds\": {\"load\": " << JsonSeconds(report.times.load)
        << ", \"recognise\": " << JsonSeconds(report.times.recognise)
        << ", \"merge\": " << JsonSeconds(report.times.merge)
        << ", \"export\": " << JsonSeconds(report.exportSeconds) << "}, \"musicxml\": "
        << (report.files.empty() ? std::string("null") : JsonString(report.files.front()));
    if (report.files.size() > 1) {
        out << ", \"parts\": [";
        for (size_t i = 0; i < report.files.size(); ++i)
            out << (i ? ", " : "") << JsonString(report.files[i]);
        out << "]";
    }
    out << "}" << std::endl;
}

} // namespace

bool ParseRecogniseArguments(const std::vector<std::string>& argv, SRecogniseArguments& arguments,
                             std::string& error) {
    // Starts from the defaults, so nothing from an earlier use of the structure is carried over.
    arguments = SRecogniseArguments{};
    bool onlyPages = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        // A lone "-" and an empty word count as pages, and after "--" so does every word, even one
        // such as "-o".
        if (onlyPages || word.empty() || word[0] != '-' || word == "-") {
            arguments.pages.push_back(word);
            continue;
        }
        if (word == "--") {
            onlyPages = true;
            continue;
        }
        // "--name=value" or "--name value".
        const size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        // Only a word beginning with two dashes is split, at its first equals sign:
        // "--setting=12=1" gives the name --setting and the value 12=1, while "-o=x" is looked up
        // whole and is unknown.
        const std::string name = equals == std::string::npos ? word : word.substr(0, equals);
        const SOption* option = FindOption(name);
        if (!option) {
            error = "unknown option " + name;
            return false;
        }
        std::string value;
        if (option->value) {
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < argv.size()) {
                // Moving i past the value keeps the loop from reading it again as a page or an
                // option.
                value = argv[++i];
            } else {
                error = name + " needs " + option->value;
                return false;
            }
        } else if (equals != std::string::npos) {
            error = name + " takes no value";
            return false;
        }
        // Options act in the order given, so a repeated one such as --threads overwrites the
        // earlier value.
        if (!option->apply(arguments, value, error))
            return false;
    }
    // Help needs neither a page nor an output file. It is tested after the loop, so a bad option
    // elsewhere on the line is still an error.
    if (arguments.help)
        return true;
    if (arguments.pages.empty()) {
        error = "no page image given";
        return false;
    }
    if (arguments.output.empty()) {
        error = "no output file given (-o OUT.musicxml)";
        return false;
    }
    return true;
}

std::string RecogniseUsage() {
    std::string text =
        "usage: quillora-recognise PAGE... -o OUT.musicxml [--threads N] [--setting ID=VALUE]...\n"
        "       [--classifier-tables FOLDER | --no-classifier-tables] [--trace-classifiers FILE]\n"
        "Recognises the page image files as one score and writes it as MusicXML.\n";
    for (const SOption& option : Options()) {
        std::string names = std::string("  ") + option.name;
        if (option.alias)
            names += std::string(", ") + option.alias;
        if (option.value)
            names += std::string(" ") + option.value;
        // The help starts at column 32, or two spaces after longer names: "  --threads N" has 13
        // characters and gets 19 spaces.
        names.resize(std::max<size_t>(names.size() + 2, 32), ' ');
        text += names + option.help + "\n";
    }
    return text;
}

int RunRecogniseCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    SRecogniseArguments arguments;
    std::string error;
    if (!ParseRecogniseArguments(argv, arguments, error)) {
        err << "quillora-recognise: " << error << "\n" << RecogniseUsage();
        return kRecogniseBadArguments;
    }
    if (arguments.help) {
        out << RecogniseUsage();
        return kRecogniseWritten;
    }

    // The program's registered defaults with the given values over them, in a profile of this run only:
    // no user profile is read or written.
    CMemoryProfileStore profile;
    // The profile is declared before the program and the document, which are both given its
    // address, so it is destroyed after them.
    IPropertiesOwner program(&profile);
    // Registration has to come first, because ApplySetting finds only registered items.
    RegisterProgramSettings(program);
    for (const auto& [id, value] : arguments.settings) {
        if (!ApplySetting(program, id, value, error)) {
            err << "quillora-recognise: " << error << "\n";
            return kRecogniseBadArguments;
        }
    }

    // Stays null when neither table option is given, and the run is then handed a null source.
    std::shared_ptr<const sagacor::INetTableSource> classifierTables;
    if (arguments.noClassifierTables && !arguments.classifierTables.empty()) {
        err << "quillora-recognise: --no-classifier-tables and --classifier-tables exclude each other\n";
        return kRecogniseBadArguments;
    }
    if (arguments.noClassifierTables) {
        classifierTables = std::make_shared<CNoClassifierTables>();
    } else if (!arguments.classifierTables.empty()) {
        // A folder that cannot be used ends the command here, so a run asked to use other tables
        // does not go on with the built-in ones.
        classifierTables = CClassifierTableFolder::Read(arguments.classifierTables, error);
        if (!classifierTables) {
            err << "quillora-recognise: --classifier-tables: " << error << "\n";
            return kRecogniseBadArguments;
        }
    }

    SReport report;
    report.pages = arguments.pages;
    const fs::path output(arguments.output);
    std::error_code fsError;
    // A bare file name has no parent path and stands for the current folder. The path is tested
    // before recognition, so a mistyped one fails at once and not after the whole run.
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, fsError)) {
        err << "quillora-recognise: " << arguments.output << ": the folder does not exist\n";
        return kRecogniseBadArguments;
    }
    if (fs::is_directory(output, fsError)) {
        err << "quillora-recognise: " << arguments.output << ": is a folder\n";
        return kRecogniseBadArguments;
    }
    std::shared_ptr<CClassifyCallTrace> trace;
    // The trace path gets the same early test; without the option trace stays null and no calls
    // are written.
    if (!arguments.classifierTrace.empty()) {
        const fs::path traceFile(arguments.classifierTrace);
        const fs::path traceFolder = traceFile.has_parent_path() ? traceFile.parent_path() : fs::path(".");
        if (!fs::is_directory(traceFolder, fsError) || fs::is_directory(traceFile, fsError)) {
            err << "quillora-recognise: --trace-classifiers: " << arguments.classifierTrace
                << ": not a file in an existing folder\n";
            return kRecogniseBadArguments;
        }
        trace = std::make_shared<CClassifyCallTrace>();
    }
    // Must be in place before the job list is made, so that a reader's complaint about a page is
    // caught and can be added to the error.
    CReaderMessageScope readerMessages;
    const std::unique_ptr<CRecogList> jobs = MakeRecognitionJobList(arguments.pages, error);
    if (!jobs) {
        // The reader's own message, when there is one, follows the error in brackets on the same
        // line.
        const std::string reason = CReaderMessageScope::Take();
        err << "quillora-recognise: " << error << (reason.empty() ? "" : " (" + reason + ")") << "\n";
        report.status = "unreadable input";
        PrintReport(out, report);
        return kRecogniseBadArguments;
    }

    CCommandDocument document(&profile);
    // Declared after the document whose address it receives, so the score is destroyed first.
    CScore score;
    score.SetDocument(&document);
    CPrintingAnswerer answerer(err);
    // Declared after the answerer, so the previous one is put back before this one is destroyed.
    CAnswererScope answering(&answerer);
    const TRecognitionOutcome outcome =
        RunRecognitionJobs(*jobs, score, &program, arguments.threads, classifierTables, trace);
    report.times = outcome.times;
    // Written before the outcome is looked at, so the trace is also saved for a run that
    // recognised nothing. If it cannot be written, the command stops without exporting the score.
    if (trace) {
        std::vector<std::string> notes;
        const bool traced = trace->Write(arguments.classifierTrace, arguments.pages, notes, error);
        // Pages left out are reported whether or not the file was written, and do not change the
        // exit status.
        for (const std::string& line : notes)
            err << "quillora-recognise: --trace-classifiers: " << line << "\n";
        if (!traced) {
            err << "quillora-recognise: --trace-classifiers: " << error << "\n";
            report.status = "trace not written";
            PrintReport(out, report);
            return kRecogniseNotWritten;
        }
    }
    if (!outcome.recognised) {
        // The run has said why on stderr: every page that failed is one of its messages.
        report.status = "not recognised";
        PrintReport(out, report);
        return kRecogniseNotWritten;
    }

    std::string message;
    bool written = false;
    {
        // The inner block ends the timer before exportSeconds is read for the report.
        CStageTimer timer(report.exportSeconds);
        written = ExportScoreAsMusicXml(&score, output, nullptr, message);
    }
    if (!written) {
        // Line breaks become spaces to keep the error on one line.
        std::replace(message.begin(), message.end(), '\n', ' ');
        err << "quillora-recognise: " << message << "\n";
        report.status = "not written";
        PrintReport(out, report);
        return kRecogniseNotWritten;
    }
    const int parts = score.GetPartCount();
    // A single part is in the output file itself. For several parts the writer's own naming gives
    // each path, so the list does not hold the plain output path; with no parts it stays empty.
    for (int i = 0; i < parts; ++i)
        report.files.push_back((parts == 1 ? output : CMusicXmlWriter::GetPartPath(output, i)).string());
    report.status = "written";
    PrintReport(out, report);
    return kRecogniseWritten;
}
