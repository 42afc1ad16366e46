// Any bytes as the defaults file. Loading must not crash, however deep the input nests; a file that
// loads must survive a save and a second load with every value the app reads unchanged, and the
// save must stay within the size limit; a file that is refused must be set aside, never
// overwritten.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/JsonDefaultsStore.h"

namespace {

namespace fs = std::filesystem;

// One scratch directory per fuzzing process, gone again when the process ends.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("kestro-fuzz-defaults-" + std::to_string(getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& scratch() {
    static const Scratch scratch;
    return scratch.dir;
}

void clear(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = scratch();
    clear(dir);
    const fs::path file = dir / "defaults.json";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string logged;
    auto log = [&](const std::string& line) { logged += line + "\n"; };

    kestro::JsonDefaultsStore first(dir, log);
    const bool refused = !logged.empty();
    if (refused) {
        // The original bytes are kept beside, under another name.
        if (fs::exists(file)) std::abort();
        return 0;
    }
    // The values before the save, read through the same path the app uses.
    std::ifstream again(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(again)),
                           std::istreambuf_iterator<char>());
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded() && !text.empty()) std::abort();

    if (!first.set("kestroFuzzProbe", kestro::DefaultsValue(true))) std::abort();
    if (fs::file_size(file) > kestro::JsonDefaultsStore::kMaxFileBytes) std::abort();
    kestro::JsonDefaultsStore second(dir, log);
    if (!logged.empty()) std::abort();  // its own file must load again
    if (second.boolean("kestroFuzzProbe") != true) std::abort();
    if (parsed.is_object())
        for (const auto& [key, value] : parsed.items())
            if (key != "kestroFuzzProbe" && first.object(key) != second.object(key)) std::abort();
    return 0;
}
