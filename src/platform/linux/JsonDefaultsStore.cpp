/*
 * Keeps the user defaults in memory as a JSON object and mirrors it to disk. The constructor loads
 * the file once; after that reads are answered from values_ alone, and each set or remove changes
 * values_ and writes all of it out. A file that cannot be used is renamed out of the way so that
 * its contents survive the next save. If even that fails, keepOffDisk_ stops saving and changes
 * last only as long as this object. Problems are reported through log_, not to the caller.
 */
#include "platform/linux/JsonDefaultsStore.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/linux/DurableFile.h"
#include "platform/linux/TextEncoding.h"

namespace kestro {
namespace {

using Json = nlohmann::ordered_json;

// A monostate result means that the key exists but its value has no counterpart here, such as
// null, an object or a mixed array. It leaves the stored JSON as it is.
std::optional<DefaultsValue> fromJson(const Json& v) {
    if (v.is_boolean()) return DefaultsValue(v.get<bool>());
    // Must come before the integer test, which the JSON library also answers with true for
    // unsigned numbers.
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        // 9223372036854775808 is one more than int64_t can hold; it gives monostate rather than
        // wrap round to a negative number.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return DefaultsValue(std::monostate{});
        return DefaultsValue(static_cast<int64_t>(u));
    }
    if (v.is_number_integer()) return DefaultsValue(v.get<int64_t>());
    if (v.is_number_float()) return DefaultsValue(v.get<double>());
    if (v.is_string()) return DefaultsValue(v.get<std::string>());
    if (v.is_array()) {
        std::vector<std::string> strings;
        for (const auto& item : v) {
            // One item that is not a string rejects the whole list, so ["a", 1] does not turn into
            // ["a"]. An empty array gives an empty list.
            if (!item.is_string()) return DefaultsValue(std::monostate{});
            strings.push_back(item.get<std::string>());
        }
        return DefaultsValue(std::move(strings));
    }
    return DefaultsValue(std::monostate{});
}

// JSON holds only UTF-8, and a string may come from a client that wrote another encoding: its
// stray bytes are kept as Latin-1 characters rather than make the whole file unwritable.
Json toJson(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return TextEncoding::validUtf8(v);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                // Made an array explicitly, so that an empty list is stored as [] and not as null.
                Json list = Json::array();
                for (const auto& item : v) list.push_back(TextEncoding::validUtf8(item));
                return list;
            } else {
                return v;
            }
        },
        value);
}

std::string timestamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // UTC, so the stamps keep their order across time zone and daylight saving changes.
    gmtime_r(&now, &utc);
    std::ostringstream out;
    out << std::put_time(&utc, "%Y%m%d-%H%M%S");
    return out.str();
}

}  // namespace

// log_ must be set before load() runs, since setAside() may already report through it.
JsonDefaultsStore::JsonDefaultsStore(std::filesystem::path directory,
                                     std::function<void(const std::string&)> log)
    : directory_(std::move(directory)), file_(directory_ / "defaults.json"), log_(std::move(log)) {
    load();
}

std::optional<DefaultsValue> JsonDefaultsStore::object(const std::string& key) const {
    // The key gets the same conversion as in set() and remove(); otherwise one with stray bytes
    // would be stored under a name that no lookup finds.
    auto it = values_.find(TextEncoding::validUtf8(key));
    if (it == values_.end()) return std::nullopt;
    return fromJson(*it);
}

void JsonDefaultsStore::set(const std::string& key, const DefaultsValue& value) {
    values_[TextEncoding::validUtf8(key)] = toJson(value);
    save();
}

void JsonDefaultsStore::remove(const std::string& key) {
    values_.erase(TextEncoding::validUtf8(key));
    // Writes the file even when the key was not there.
    save();
}

void JsonDefaultsStore::load() {
    std::error_code ec;
    auto status = std::filesystem::status(file_, ec);
    // No file is the normal first start, not a fault. This is tested before `ec`, because status()
    // may also report an absent file there.
    if (status.type() == std::filesystem::file_type::not_found) return;
    if (ec) {
        setAside("unreadable (" + ec.message() + ")");
        return;
    }
    // Checked before opening, as opening a FIFO, for one, could block until someone writes to it.
    if (status.type() != std::filesystem::file_type::regular) {
        setAside("not a regular file");
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();  // an empty file sets failbit on `buffer` only: it is then just ""
    const std::string text = buffer.str();
    if (!in.is_open() || in.bad()) {
        setAside("unreadable");
        return;
    }
    // Without exceptions, bad input comes back as a discarded value. Empty text is bad input too,
    // so an empty file is set aside.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        setAside("not valid JSON");
        return;
    }
    // values_ must stay an object: [] is valid JSON, but looking up a string key with operator[]
    // in it would throw.
    if (!parsed.is_object()) {
        setAside("not a JSON object");
        return;
    }
    values_ = std::move(parsed);
}

void JsonDefaultsStore::setAside(const std::string& reason) {
    const std::string base = file_.filename().string() + ".corrupt-" + timestamp();
    std::filesystem::path target = directory_ / base;
    std::error_code ec;
    // The stamp counts whole seconds, so names can collide, and rename would silently replace an
    // earlier copy. A taken name gets "-2", then "-3" and so on.
    for (int n = 2; std::filesystem::exists(target, ec) && n < 10000; ++n)
        target = directory_ / (base + "-" + std::to_string(n));
    std::filesystem::rename(file_, target, ec);
    if (ec) {
        keepOffDisk_ = true;
        log_("Kestro: defaults file " + file_.string() + " is " + reason +
             " and could not be set aside (" + ec.message() +
             "); using defaults and leaving it as it is");
        return;
    }
    log_("Kestro: defaults file " + file_.string() + " was " + reason + "; moved it to " +
         target.string() + " and using defaults");
}

void JsonDefaultsStore::save() {
    if (keepOffDisk_) {
        log_("Kestro: not saving defaults: " + file_.string() +
             " is unreadable and was not set aside");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    // Only the error code tells of failure; create_directories also returns false when the
    // directory is already there.
    if (ec) {
        log_("Kestro: could not save defaults to " + file_.string() + ": " + ec.message());
        return;
    }

    // Everything in values_ is UTF-8 already; should anything slip through, it is replaced, never
    // thrown.
    const std::string text = values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    // On failure the file keeps its previous contents while values_ holds the change; the next
    // save writes everything again.
    if (auto error = DurableFile::replace(file_, text))
        log_("Kestro: could not save defaults to " + file_.string() + ": " + *error);
}

}  // namespace kestro
