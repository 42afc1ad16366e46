#pragma once

// What /proc says about a process: memory, CPU time and how often it woke up.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kestro::bench {

// "Name: value ..." lines (status, smaps_rollup) as numbers.
inline std::map<std::string, long> procFields(const std::filesystem::path& file) {
    std::map<std::string, long> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream value(line.substr(colon + 1));
        long v = 0;
        if (value >> v) out[line.substr(0, colon)] = v;
    }
    return out;
}

// Resident and proportional memory of a process, in KiB.
struct Memory {
    long rssKiB = 0, pssKiB = 0;
    // The parts of the RSS: the heap and other private memory, pages of mapped files (the
    // libraries' code, fonts), and shared memory (X image buffers).
    long anonKiB = 0, fileKiB = 0, shmemKiB = 0;
};

inline Memory memoryOf(pid_t pid) {
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    auto status = procFields(proc / "status");
    return {status["VmRSS"], procFields(proc / "smaps_rollup")["Pss"], status["RssAnon"],
            status["RssFile"], status["RssShmem"]};
}

struct Activity {
    double cpuSeconds = 0;
    long voluntary = 0, involuntary = 0;  // all threads
    long mainVoluntary = 0;               // the main thread only
};

inline Activity activity(pid_t pid) {
    Activity a;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc / "stat");
    std::string text;
    std::getline(stat, text);
    const auto paren = text.rfind(')');
    if (paren != std::string::npos && paren + 2 <= text.size()) {
        std::istringstream rest(text.substr(paren + 2));
        std::vector<std::string> f{std::istream_iterator<std::string>(rest), {}};
        if (f.size() > 12)  // utime and stime are fields 14 and 15 of the line
            a.cpuSeconds =
                double(std::stol(f[11]) + std::stol(f[12])) / double(sysconf(_SC_CLK_TCK));
    }
    a.mainVoluntary = procFields(proc / "status")["voluntary_ctxt_switches"];
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", ec)) {
        auto s = procFields(task.path() / "status");
        a.voluntary += s["voluntary_ctxt_switches"];
        a.involuntary += s["nonvoluntary_ctxt_switches"];
    }
    return a;
}

}  // namespace kestro::bench
