#include "platform/files/JsonDefaultsStore.h"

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
#include <vector>

#include "platform/files/DurableFile.h"
#include "platform/files/TextEncoding.h"

namespace kestro {
namespace {

using Json = nlohmann::ordered_json;

std::optional<DefaultsValue> fromJson(const Json& v) {
    if (v.is_boolean()) return DefaultsValue(v.get<bool>());
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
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
    gmtime_r(&now, &utc);
    std::ostringstream out;
    out << std::put_time(&utc, "%Y%m%d-%H%M%S");
    return out.str();
}

}  // namespace

JsonDefaultsStore::JsonDefaultsStore(std::filesystem::path directory,
                                     std::function<void(const std::string&)> log)
    : directory_(std::move(directory)), file_(directory_ / "defaults.json"), log_(std::move(log)) {
    load();
}

std::optional<DefaultsValue> JsonDefaultsStore::object(const std::string& key) const {
    const std::string name = TextEncoding::validUtf8(key);
    used_.insert(name);
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return fromJson(*it);
}

bool JsonDefaultsStore::set(const std::string& key, const DefaultsValue& value) {
    const std::string name = TextEncoding::validUtf8(key);
    used_.insert(name);
    Json fresh = toJson(value);
    // Writing back what Kestro holds already is no change of its own: a value the user put in
    // the file by hand meanwhile stands.
    if (auto it = values_.find(name); it != values_.end() && *it == fresh) return true;
    return commit(name, &fresh);
}

bool JsonDefaultsStore::remove(const std::string& key) {
    const std::string name = TextEncoding::validUtf8(key);
    used_.insert(name);
    return commit(name, nullptr);
}

JsonDefaultsStore::FileRead JsonDefaultsStore::readFile() const {
    std::error_code ec;
    auto status = std::filesystem::status(file_, ec);
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (ec) return {std::nullopt, "unreadable (" + ec.message() + ")", true};
    if (status.type() != std::filesystem::file_type::regular)
        return {std::nullopt, "not a regular file"};
    if (std::filesystem::file_size(file_, ec) > kMaxFileBytes && !ec)
        return {std::nullopt, "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();  // an empty file sets failbit on `buffer` only: it is then just ""
    const std::string text = buffer.str();
    if (!in.is_open() || in.bad()) return {std::nullopt, "unreadable"};
    // The parser keeps its own stack, and the callback drops everything once a container opens
    // too deep: a file of a hundred thousand brackets is read in one pass and costs nothing.
    bool tooDeep = false;
    auto limitDepth = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        if (tooDeep) return false;
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    Json parsed = Json::parse(text, limitDepth, /*allow_exceptions=*/false);
    if (tooDeep)
        return {std::nullopt, "nested deeper than " + std::to_string(kMaxDepth) + " levels"};
    if (parsed.is_discarded()) return {std::nullopt, "not valid JSON"};
    if (!parsed.is_object()) return {std::nullopt, "not a JSON object"};
    return {std::move(parsed), {}};
}

void JsonDefaultsStore::load() {
    auto read = readFile();
    if (!read.refusal.empty())
        setAside(read.refusal, "using defaults");
    else if (read.values)
        values_ = std::move(*read.values);
}

void JsonDefaultsStore::setAside(const std::string& reason, const std::string& instead) {
    const std::string base = file_.filename().string() + ".corrupt-" + timestamp();
    std::filesystem::path target = directory_ / base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(target, ec) && n < 10000; ++n)
        target = directory_ / (base + "-" + std::to_string(n));
    std::filesystem::rename(file_, target, ec);
    if (ec) {
        keepOffDisk_ = true;
        log_("Kestro: defaults file " + file_.string() + " is " + reason +
             " and could not be set aside (" + ec.message() + "); " + instead +
             " and leaving it as it is");
        return;
    }
    log_("Kestro: defaults file " + file_.string() + " was " + reason + "; moved it to " +
         target.string() + " and " + instead);
}

std::optional<std::string> JsonDefaultsStore::serialized(const Json& values,
                                                         const std::set<std::string>* only) {
    // One key to a line and each value compact: readable for the app's flat values, and never
    // more than a few bytes a key above the values themselves, however they nest.
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : values.items()) {
        if (only && !only->contains(key)) continue;
        text += first ? "\n  " : ",\n  ";
        first = false;
        // Everything in values_ is UTF-8 already; should anything slip through, it is replaced,
        // never thrown.
        text += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
        text += ": ";
        text += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (text.size() > kMaxFileBytes) return std::nullopt;
    }
    text += first ? "}\n" : "\n}\n";
    if (text.size() > kMaxFileBytes) return std::nullopt;
    return text;
}

bool JsonDefaultsStore::fail(const std::string& why) {
    lastFailure_ = why;
    log_("Kestro: " + why);
    return false;
}

bool JsonDefaultsStore::commit(const std::string& name, const Json* value) {
    if (keepOffDisk_)
        return fail("not saving defaults: " + file_.string() +
                    " is unreadable and was not set aside");
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec) return fail("could not save defaults to " + file_.string() + ": " + ec.message());

    // The file as it is now, edited by hand perhaps while Kestro ran: its keys are kept, and
    // Kestro's change goes on top. One deleted by hand starts empty; one that cannot be used
    // is set aside as at a start, and what Kestro holds goes in its place.
    Json next = values_;
    auto read = readFile();
    std::optional<Json> onDisk;
    if (read.values) {
        onDisk = *read.values;
        next = std::move(*read.values);
    } else if (read.refusal.empty()) {
        next = Json::object();
    } else if (!read.inaccessible) {
        setAside(read.refusal, "writing Kestro's settings in its place");
        if (keepOffDisk_)
            return fail("not saving defaults: " + file_.string() + " is " + read.refusal +
                        " and was not set aside");
    }
    if (value)
        next[name] = *value;
    else
        next.erase(name);
    // The file holds it already (a removal of a key it does not have): nothing to write, which
    // also means nothing that could fail.
    if (onDisk && next == *onDisk) {
        values_ = std::move(next);
        return true;
    }

    auto text = serialized(next, nullptr);
    // Values the app does not know have grown past all reason (numbers written short come out
    // long): only the app's own are kept, rather than a file that could not be read back.
    const bool onlyOwn = !text;
    if (onlyOwn) text = serialized(next, &used_);
    if (!text)
        return fail("not saving defaults to " + file_.string() + ": they would take more than " +
                    std::to_string(kMaxFileBytes >> 20) + " MiB");
    // Only the user can read what they chose, unless they opened the file to others themselves.
    if (auto error = DurableFile::replace(file_, *text, 0600))
        return fail("could not save defaults to " + file_.string() + ": " + *error);
    if (onlyOwn) {
        std::vector<std::string> dropped;
        for (const auto& [key, v] : next.items())
            if (!used_.contains(key)) dropped.push_back(key);
        for (const auto& key : dropped) next.erase(key);
        log_("Kestro: defaults in " + file_.string() + " grew past " +
             std::to_string(kMaxFileBytes >> 20) +
             " MiB; saved only Kestro's own values and left out " + std::to_string(dropped.size()) +
             " others");
    }
    values_ = std::move(next);
    return true;
}

}  // namespace kestro
