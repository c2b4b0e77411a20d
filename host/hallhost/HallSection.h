#pragma once
class CHallHost;

// A demo section shows one service; sections run in ascending order.
struct HallSection {
    int order;
    const char* title;
    void (*run)(CHallHost& host);
};

// A named command line tool, run as "hallhost NAME ARGS...".
struct HallCommand {
    const char* name;
    const char* usage;
    int (*run)(CHallHost& host, int argc, char** argv);
};

class HallRegistry {
public:
    static void Add(const HallSection& section);
    static void Add(const HallCommand& command);
    static int Main(int argc, char** argv);
};

struct HallRegistrar {
    explicit HallRegistrar(const HallSection& section) { HallRegistry::Add(section); }
    explicit HallRegistrar(const HallCommand& command) { HallRegistry::Add(command); }
};
