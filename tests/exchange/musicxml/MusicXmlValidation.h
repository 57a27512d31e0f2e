#pragma once

// The xmllint check of an exported MusicXML file against the MusicXML 2.0 DTD and schema, offline through
// the catalog the build writes (QUILLORA_MUSICXML_CATALOG, QUILLORA_MUSICXML_SCHEMA_DIR), and the program
// runner it uses; shared by the MusicXML tests and the application's end-to-end test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace musicxml_test {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs a program with an argument list (no shell), the catalog and the extra variables in its environment,
// under a time limit; answers what it printed on stdout and stderr together.
inline std::string RunCapture(const std::vector<std::string>& args, const std::filesystem::path& outputFile,
                              const std::vector<std::string>& extraEnvironment = {},
                              int timeLimitSeconds = 120) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env{std::string("XML_CATALOG_FILES=") + QUILLORA_MUSICXML_CATALOG};
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& own : env)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
        if (!replaced)
            env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return "could not start " + args[0];
    int status = 0;
    bool finished = false;
    for (int waited = 0; waited < timeLimitSeconds * 20; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            finished = true;
            break;
        }
        usleep(50000);
    }
    if (!finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return ReadFile(outputFile) + "\n(" + args[0] + " did not finish in time)";
    }
    std::string output = ReadFile(outputFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        output += "\n(exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return output;
}

// Validates the file against the DTD its DOCTYPE names and against the schema; answers xmllint's complaints
// (empty when the file is valid).
inline std::string Validate(const std::filesystem::path& file) {
    const std::filesystem::path schemaDir = QUILLORA_MUSICXML_SCHEMA_DIR;
    if (!std::filesystem::exists(schemaDir / "partwise.dtd") ||
        !std::filesystem::exists(schemaDir / "musicxml.xsd"))
        return "the MusicXML 2.0 DTD and schema were not found in " + schemaDir.string() +
               " (set QUILLORA_MUSICXML_SCHEMA_DIR)";
    const std::filesystem::path log = file.string() + ".xmllint.log";
    std::string problems = RunCapture({"xmllint", "--nonet", "--noout", "--valid", file.string()}, log);
    std::string schema = RunCapture(
        {"xmllint", "--nonet", "--noout", "--schema", (schemaDir / "musicxml.xsd").string(), file.string()},
        log);
    // The schema run reports success with one line of its own.
    const std::string validates = file.string() + " validates\n";
    if (schema == validates)
        schema.clear();
    std::filesystem::remove(log);
    return problems + schema;
}

} // namespace musicxml_test
