/*
 * Collects the demo's sections and commands and runs them. Registrar objects in the section files
 * call Add during static initialisation, before main starts. Main then makes one host and runs
 * either the command named by the first argument or, without arguments, the sections in order.
 * g_running is updated on the way, so that a fault report can name what was running.
 */
#include "CHallHost.h"
#include "HallSection.h"
#include "hostkit/FaultReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// A static inside a function is built on first use, so registrars may add to it whichever source
// file is initialised first.
std::vector<HallSection>& Sections() {
    static std::vector<HallSection> sections;
    return sections;
}
std::vector<HallCommand>& Commands() {
    static std::vector<HallCommand> commands;
    return commands;
}

// What a fault report names: the demo's section or command running.
const char* g_running = "its start";

void DescribeRunning(char* text, std::size_t size) {
    std::strncpy(text, "hallhost, ", size - 1);
    // The prefix takes 10 characters, so a size of 64 leaves 53 for the name and one for the
    // terminator.
    std::strncat(text, g_running, size - 1 - std::strlen(text));
}
} // namespace

void HallRegistry::Add(const HallSection& section) {
    Sections().push_back(section);
}
void HallRegistry::Add(const HallCommand& command) {
    Commands().push_back(command);
}

// Answers 1 when the modules do not load, 2 for an unknown command, and otherwise the command's
// own result, or 0 after the sections.
int HallRegistry::Main(int argc, char** argv) {
    CHallHost host;
    if (!host.Loaded()) {
        fprintf(stderr,
                "hallhost: cannot load Brenlow.dll, dorvane.dll and Quenfar.dll beside it\n");
        return 1;
    }
    if (argc > 1) {
        for (const HallCommand& command : Commands())
            if (strcmp(argv[1], command.name) == 0) {
                g_running = command.name;
                // The program and command names are skipped: four arguments in argv reach the
                // command as two.
                return command.run(host, argc - 2, argv + 2);
            }
        fprintf(stderr, "usage: hallhost            run every demo section\n");
        for (const HallCommand& command : Commands())
            fprintf(stderr, "       hallhost %s\n", command.usage);
        return 2;
    }
    std::vector<HallSection> sections = Sections();
    // Sections with equal order keep the sequence in which they were registered.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const HallSection& a, const HallSection& b) { return a.order < b.order; });
    for (const HallSection& section : sections) {
        g_running = section.title;
        printf("== %s\n", section.title);
        section.run(host);
        printf("\n");
        fflush(stdout);
    }
    g_running = "its end";
    return 0;
}

int main(int argc, char** argv) {
    // Without buffering, what was printed before a fault is not lost with the process.
    setvbuf(stdout, nullptr, _IONBF, 0);
    const FaultReport report(&DescribeRunning);
    return HallRegistry::Main(argc, argv);
}
