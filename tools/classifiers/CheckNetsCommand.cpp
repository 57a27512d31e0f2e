/*
 * Turns a command line into one run of the held-out check and an exit status.
 * ParseCheckNetsArguments fills the argument struct by way of the kOptions table, which also
 * supplies the usage rows and the wording of errors. RunCheckNetsCommand then reads the table
 * folder, works out which nets have a table in it, hands those to CheckHeldOutExamples and prints
 * from the one SNetCheckResult that fills. The optional test examples are picked from that same
 * result, so they can only follow the check. A step that fails ends the run with its message on
 * the error stream.
 */
#include "tools/classifiers/CheckNetsCommand.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>

#include "recognition/classifiers/Sagacor.h"
#include "tools/classifiers/CommittedNetExamples.h"
#include "tools/classifiers/HeldOutNetCheck.h"
#include "tools/recognise/ClassifierTableFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "quillora-check-nets: ";
// The most examples per net --per-net takes.
constexpr int kMostPerNet = 1000;
// Records of class disagreements named per net; the answers file has them all.
constexpr size_t kDisagreementsNamed = 10;

// The options, each taking one value, in the order of the usage text.
struct SOption {
    const char* name;
    const char* value;
    const char* help;
    // The argument member that receives the value, so a new folder option needs a table row and no
    // branch in the parser. A row with null here is read as a number into perNet.
    std::string SCheckNetsArguments::*folder; // null for --per-net
    // The check after parsing reads the value through `folder`, so a row with a null `folder` must
    // leave this false.
    bool required;
};

// The required options are also checked in this order, so the first one missing is the one the
// error names.
constexpr SOption kOptions[] = {
    {"--tables", "DIR", "the new net tables, <net name>.bin (required); only these nets are checked",
     &SCheckNetsArguments::tables, true},
    {"--examples", "DIR", "the cutter's examples.bin and pages.txt (required)",
     &SCheckNetsArguments::examples, true},
    {"--out", "DIR", "where the program's outputs and answers go, made when absent (required)",
     &SCheckNetsArguments::out, true},
    {"--compare", "DIR", "the trainer's outputs, <net name>.heldout-outputs.bin, to compare with",
     &SCheckNetsArguments::compare, false},
    {"--write-test-examples", "DIR", "writes sure, right held-out examples for the compiled-in nets' test",
     &SCheckNetsArguments::testExamples, false},
    {"--per-net", "K", "examples per net for --write-test-examples, 1 to 1000", nullptr, false},
};

// The steady clock keeps the printed duration right when the system time is changed during a run.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps at most 255 characters, as snprintf stops at the end of the buffer. The values pass
// through C varargs, so strings go in as c_str() and each value must match its conversion.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The columns are made as strings first so that a net without a comparison shows "-" and not a 0
// that would read as full agreement. The header and the rows must keep the same widths.
void PrintFigures(std::ostream& out, const SNetCheckResult& result) {
    out << Format("%-24s %9s %13s %12s %5s %9s\n", "net", "held-out", "largest diff", "class diffs", "ties",
                  "accuracy");
    for (const SNetCheckFigures& figures : result.nets) {
        const std::string difference =
            figures.compared ? Format("%.3g", figures.largestDifference) : std::string("-");
        const std::string disagreements =
            figures.compared ? std::to_string(figures.classDisagreements.size()) : std::string("-");
        const std::string ties = figures.compared ? std::to_string(figures.tiesExcused) : std::string("-");
        // A net without answers gets "-", which also avoids dividing 0 by 0; 47 right of 50 prints
        // as 94.00 %.
        const std::string accuracy =
            figures.answers.empty()
                ? std::string("-")
                : Format("%.2f %%", 100.0 * double(figures.right) / double(figures.answers.size()));
        out << Format("%-24s %9zu %13s %12s %5s %9s\n", figures.name.c_str(), figures.answers.size(),
                      difference.c_str(), disagreements.c_str(), ties.c_str(), accuracy.c_str());
    }
}

// Names the nets that disagree with the trainer, with what differs; false when none does.
bool ReportDisagreements(std::ostream& err, const SNetCheckResult& result) {
    bool any = false;
    for (const SNetCheckFigures& figures : result.nets) {
        if (!figures.Failed())
            continue;
        any = true;
        err << kProgram << figures.name << " disagrees with the trainer: " << figures.examplesBeyondTolerance
            << " examples with an output off by more than " << kOutputTolerance << " (largest "
            << figures.largestDifference << "), " << figures.classDisagreements.size()
            << " with another best class";
        // The bracket opens with the first record, so a net without class disagreements gets none.
        // With 12 of them ten records are named and the list ends in ", ...)"; with exactly 10 it
        // ends in ")".
        for (size_t i = 0; i < figures.classDisagreements.size() && i < kDisagreementsNamed; ++i)
            err << (i == 0 ? " (records " : ", ") << figures.classDisagreements[i];
        if (!figures.classDisagreements.empty())
            err << (figures.classDisagreements.size() > kDisagreementsNamed ? ", ...)" : ")");
        err << "\n";
    }
    return any;
}

} // namespace

bool ParseCheckNetsArguments(const std::vector<std::string>& argv, SCheckNetsArguments& arguments,
                             std::string& error) {
    // Starts from the defaults, so a struct used twice keeps nothing of the earlier parse.
    arguments = SCheckNetsArguments{};
    bool perNetGiven = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        // The loop goes on after a help request, so a malformed argument later in the line is
        // still an error.
        if (word == "-h" || word == "--help") {
            arguments.help = true;
            continue;
        }
        // "--name=value" or "--name value".
        const size_t equals = word.find('=');
        // Without '=' the position is npos and the whole word is the name. Only the first '='
        // splits, so "--out=a=b" has the value "a=b".
        const std::string name = word.substr(0, equals);
        const SOption* option = nullptr;
        for (const SOption& candidate : kOptions)
            if (name == candidate.name)
                option = &candidate;
        if (option == nullptr) {
            error = "unknown argument " + name;
            return false;
        }
        std::string value;
        // An attached value may be empty here; the checks below refuse it. A separate value is
        // taken whatever it looks like, so "--tables --out x" makes "--out" the tables folder and
        // then fails on x.
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < argv.size()) {
            value = argv[++i];
        } else {
            error = name + " needs " + option->value;
            return false;
        }
        if (option->folder != nullptr) {
            if (value.empty()) {
                error = name + " needs a folder";
                return false;
            }
            // The arrow binds tighter than .*, so the member pointer is fetched from the row and
            // then applied to `arguments`. A repeated option overwrites the earlier value.
            arguments.*option->folder = value;
            continue;
        }
        const char* end = value.data() + value.size();
        // from_chars stops at the first character it cannot use, so comparing `stop` with the end
        // refuses "5x". A number too big for an int comes back as `failure`, while 0 and 1001
        // parse and fail the range.
        const auto [stop, failure] = std::from_chars(value.data(), end, arguments.perNet);
        if (failure != std::errc() || stop != end || value.empty() || arguments.perNet < 1 ||
            arguments.perNet > kMostPerNet) {
            error = "--per-net takes a whole number from 1 to " + std::to_string(kMostPerNet);
            return false;
        }
        perNetGiven = true;
    }
    // Help is answered before the required options are looked at, so it works without them.
    if (arguments.help)
        return true;
    for (const SOption& option : kOptions)
        if (option.required && (arguments.*option.folder).empty()) {
            error = std::string("no ") + option.name + " " + option.value + " given";
            return false;
        }
    // With --per-net alone the two sides are true and false and differ; with both options or
    // neither they are equal.
    if (perNetGiven != !arguments.testExamples.empty()) {
        error = "--write-test-examples and --per-net go together";
        return false;
    }
    return true;
}

std::string CheckNetsUsage() {
    // These two lines are fixed text and do not follow kOptions, so a new option has to be added
    // here as well.
    std::string usage = "usage: quillora-check-nets --tables DIR --examples DIR --out DIR [--compare DIR]\n"
                        "                           [--write-test-examples DIR --per-net K]\n";
    for (const SOption& option : kOptions)
        usage += Format("  %-22s %-4s %s\n", option.name, option.value, option.help);
    return usage;
}

int RunCheckNetsCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    SCheckNetsArguments arguments;
    std::string error;
    if (!ParseCheckNetsArguments(argv, arguments, error)) {
        // Only argument errors repeat the usage; the later failures concern the input and print
        // just their reason.
        err << kProgram << error << "\n" << CheckNetsUsage();
        return kCheckNetsBadArguments;
    }
    if (arguments.help) {
        out << CheckNetsUsage();
        return kCheckNetsAgree;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<CClassifierTableFolder> tables =
        CClassifierTableFolder::Read(arguments.tables, error);
    if (!tables) {
        err << kProgram << "--tables: " << error << "\n";
        return kCheckNetsBadArguments;
    }
    // Only the nets given a table of the folder are checked; the others would run their compiled-in tables.
    std::vector<int> nets;
    std::string names;
    {
        // Needed only for the nets' names, so its scope ends before the check runs. The numbers
        // collected are the ones GetNet takes, in rising order.
        const sagacor::Sagacor library;
        for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i)
            if (tables->HoldsTable(library.GetNet(i).GetName())) {
                nets.push_back(i);
                names += (names.empty() ? "" : " ") + std::string(library.GetNet(i).GetName());
            }
    }
    out << "new tables of " << nets.size() << " nets from " << arguments.tables << ": " << names << "\n";

    const SNetCheckRequest request{arguments.examples, arguments.out, arguments.compare};
    SNetCheckResult result;
    if (!CheckHeldOutExamples(*tables, nets, request, result, error)) {
        err << kProgram << error << "\n";
        return kCheckNetsBadArguments;
    }
    out << result.records << " examples read from " << arguments.examples << ", " << result.heldOut
        << " held out, " << result.heldOutUnchecked << " of them of nets without a new table\n";
    PrintFigures(out, result);
    out << "program outputs and answers of " << result.nets.size() << " nets written to " << arguments.out
        << (arguments.compare.empty() ? "" : ", compared with " + arguments.compare)
        << Format(" (%.1f s)\n", SecondsSince(start));

    // Runs even when a net disagrees with the trainer, as that is only reported at the end.
    if (!arguments.testExamples.empty()) {
        const auto writeStart = std::chrono::steady_clock::now();
        std::vector<SCommittedNetExample> written;
        if (!WriteCommittedNetExamples(result.nets, arguments.examples, arguments.testExamples,
                                       arguments.perNet, written, error)) {
            err << kProgram << "--write-test-examples: " << error << "\n";
            return kCheckNetsBadArguments;
        }
        out << written.size() << " test examples (up to " << arguments.perNet << " a net) written to "
            << arguments.testExamples << Format(" (%.1f s)\n", SecondsSince(writeStart));
    }
    return ReportDisagreements(err, result) ? kCheckNetsDisagree : kCheckNetsAgree;
}
