/*
 * Claims keys from kglobalaccel over D-Bus and keeps the script supplied with two tables: the
 * shortcuts to hear and the frame prepared for each. Changes to either table only mark it dirty
 * and wake the session; flush() then builds the commands just before they leave and drops those
 * equal to the last sent. A press comes back by name through pressed(), which looks up the
 * registration and runs the handlers. Registrations outlive releaseAll(), so reclaimAll() can
 * claim the same keys again.
 */
#include "platform/kwin/KWinHotKeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/kwin/KWinSession.h"
#include "platform/mirror/MirrorCommands.h"
#include "platform/mirror/MirrorElement.h"

// A key sequence as kglobalaccel's newer calls carry it: a structure holding the keys.
struct KeySequenceArgument {
    // Qt key codes with their modifier bits. claim() sends one per sequence and compares only the
    // first on return.
    QList<int> keys;
};
// QVariant::fromValue and QDBusReply in claim() need the type declared to Qt, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(KeySequenceArgument)

QDBusArgument& operator<<(QDBusArgument& argument, const KeySequenceArgument& sequence) {
    // The structure makes the D-Bus signature (ai); without it the keys would travel as a bare
    // array, ai. The reading operator below must mirror these steps.
    argument.beginStructure();
    argument << sequence.keys;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KeySequenceArgument& sequence) {
    argument.beginStructure();
    argument >> sequence.keys;
    argument.endStructure();
    return argument;
}

namespace kestro {

namespace {

constexpr const char* kService = "org.kde.kglobalaccel";
// KWin's own component: its shortcuts are the ones a script's handlers can hear.
constexpr const char* kComponent = "kwin";
constexpr const char* kComponentText = "KWin";
// The component earlier builds registered their shortcuts under, which KWin's scripts cannot hear.
constexpr const char* kEarlierComponent = "kestro";

// kglobalaccel's flags for setShortcut.
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;
constexpr uint kIsDefault = 1;

struct KeyName {
    uint32_t keySymbol;
    int qtKey;
};

// The keys with names (their symbols as Linux desktops name them) and Qt's keys for them;
// printable characters map on their own.
constexpr KeyName kKeys[] = {
    {0xff51, Qt::Key_Left},     {0xff52, Qt::Key_Up},     {0xff53, Qt::Key_Right},
    {0xff54, Qt::Key_Down},     {0xff0d, Qt::Key_Return}, {0xff08, Qt::Key_Backspace},
    {0xffff, Qt::Key_Delete},   {0xff09, Qt::Key_Tab},    {0xff1b, Qt::Key_Escape},
    {0xff50, Qt::Key_Home},     {0xff57, Qt::Key_End},    {0xff55, Qt::Key_PageUp},
    {0xff56, Qt::Key_PageDown}, {0xff63, Qt::Key_Insert}, {0xff61, Qt::Key_Print},
    {0xff8d, Qt::Key_Enter},
};

// Gives Qt's key without modifiers, or none for a symbol outside the table and both ranges. For
// example 0xffc0 is two past 0xffbe, so it becomes Key_F1 + 2, which is F3.
std::optional<int> qtKeyOf(uint32_t keySymbol) {
    for (const auto& k : kKeys)
        if (k.keySymbol == keySymbol) return k.qtKey;
    // F1 to F35 follow each other in both.
    if (keySymbol >= 0xffbe && keySymbol <= 0xffe0)
        return Qt::Key_F1 + static_cast<int>(keySymbol - 0xffbe);
    // Latin-1 characters are their own key in Qt, letters as capitals.
    if (keySymbol >= 0x20 && keySymbol <= 0x7e) {
        // 'a' (0x61) becomes 'A' (0x41), the value of Qt::Key_A; digits and punctuation pass
        // unchanged.
        const auto c = static_cast<int>(keySymbol);
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
    return std::nullopt;
}

// Callers append the arguments in the order the service's method expects, then send the message
// with bus_.call, which waits for the reply.
QDBusMessage accelCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), QString::fromLatin1(method));
}

// The service's four-part action id: component, action, and the text shown for each. unregister
// takes only the first two.
QStringList actionId(const std::string& name, const std::string& text) {
    return {QString::fromLatin1(kComponent), QString::fromStdString(name),
            QString::fromLatin1(kComponentText), QString::fromStdString(text)};
}

}  // namespace

KWinHotKeys::KWinHotKeys(QDBusConnection bus, KWinSession& session, Labeller labeller, Log log)
    : bus_(std::move(bus)),
      session_(session),
      labeller_(std::move(labeller)),
      log_(std::move(log)) {
    // These must be registered before the first call that carries them, and the structure before
    // the list of it, whose signature is built from its element's.
    qDBusRegisterMetaType<QList<int>>();
    qDBusRegisterMetaType<KeySequenceArgument>();
    qDBusRegisterMetaType<QList<KeySequenceArgument>>();
}

KWinHotKeys::~KWinHotKeys() {
    // After releaseAll() the keys are already given back, and another instance may hold actions of
    // the same names by now, which a second unregister would take from it.
    if (!released_)
        for (const auto& [ref, r] : registrations_) forget(r);
}

// The modifiers are or-ed onto the key: 'c' with controlKey gives 0x43 | 0x04000000 = 0x04000043.
// cmdKey becomes Qt's Meta.
std::optional<int> KWinHotKeys::qtKey(uint32_t keyCode, uint32_t modifiers) {
    auto key = qtKeyOf(keyCode);
    if (!key) return std::nullopt;
    if (modifiers & controlKey) *key |= Qt::ControlModifier;
    if (modifiers & optionKey) *key |= Qt::AltModifier;
    if (modifiers & shiftKey) *key |= Qt::ShiftModifier;
    if (modifiers & cmdKey) *key |= Qt::MetaModifier;
    return key;
}

OSStatus KWinHotKeys::installHandler(Handler handler, EventHandlerRef& ref) {
    handlers_.push_back(std::move(handler));
    // The reference is the handler's position counted from 1, so 0 is never handed out.
    ref = handlers_.size();
    return noErr;
}

void KWinHotKeys::forgetEarlierComponent() {
    // Shortcuts an earlier build left in its own component (after a crash, say) would still hold
    // their keys there, and the same keys would be refused to Kestro as taken.
    const auto path = QStringLiteral("/component/") + QString::fromLatin1(kEarlierComponent);
    QDBusReply<QList<QDBusObjectPath>> components = bus_.call(accelCall("allComponents"));
    if (!components.isValid() || !components.value().contains(QDBusObjectPath(path))) return;
    QDBusReply<QStringList> names = bus_.call(QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), path, QStringLiteral("org.kde.kglobalaccel.Component"),
        QStringLiteral("shortcutNames")));
    if (!names.isValid()) return;
    for (const auto& name : names.value()) {
        auto unregister = accelCall("unregister");
        unregister << QString::fromLatin1(kEarlierComponent) << name;
        bus_.call(unregister);
    }
    log_("Kestro: removed " + std::to_string(names.value().size()) +
         " shortcuts an earlier Kestro left in the shortcut service");
}

// Registers the action, records the key as its default, then asks for it as the active key and
// judges success by what the service answers. Tries the older integer calls first and the sequence
// calls only if those are unknown.
bool KWinHotKeys::claim(const Registration& r) {
    if (!earlierForgotten_) {
        // Set before the attempt, so that the clean-up runs at most once per object, whatever its
        // outcome.
        earlierForgotten_ = true;
        forgetEarlierComponent();
    }
    const auto id = actionId(r.name, r.text);
    auto doRegister = accelCall("doRegister");
    doRegister << id;
    bus_.call(doRegister);
    const QList<int> keys{r.key};
    auto setDefault = accelCall("setShortcut");
    setDefault << id << QVariant::fromValue(keys) << kIsDefault;
    bus_.call(setDefault);
    auto set = accelCall("setShortcut");
    set << id << QVariant::fromValue(keys) << (kSetPresent | kNoAutoloading);
    QDBusReply<QList<int>> given = bus_.call(set);
    // The answer lists the keys the action really got, so a valid reply without ours means the key
    // was refused.
    if (given.isValid()) return given.value().contains(r.key);
    // Only an unknown method leads on to the newer calls; any other error is final for this key.
    if (given.error().type() != QDBusError::UnknownMethod) {
        log_("Kestro: the shortcut service refused " + r.name + ": " +
             given.error().message().toStdString());
        return false;
    }
    // Plasma 6's service takes key sequences only.
    const QList<KeySequenceArgument> sequences{KeySequenceArgument{{r.key}}};
    auto setDefaultKeys = accelCall("setShortcutKeys");
    setDefaultKeys << id << QVariant::fromValue(sequences) << kIsDefault;
    bus_.call(setDefaultKeys);
    auto setKeys = accelCall("setShortcutKeys");
    setKeys << id << QVariant::fromValue(sequences) << (kSetPresent | kNoAutoloading);
    QDBusReply<QList<KeySequenceArgument>> givenKeys = bus_.call(setKeys);
    if (!givenKeys.isValid()) {
        log_("Kestro: the shortcut service refused " + r.name + ": " +
             givenKeys.error().message().toStdString());
        return false;
    }
    for (const auto& sequence : givenKeys.value())
        if (!sequence.keys.isEmpty() && sequence.keys.front() == r.key) return true;
    return false;
}

void KWinHotKeys::forget(const Registration& r) {
    auto unregister = accelCall("unregister");
    unregister << QString::fromLatin1(kComponent) << QString::fromStdString(r.name);
    bus_.call(unregister);
}

OSStatus KWinHotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                                     EventHotKeyRef& ref) {
    auto key = qtKey(keyCode, modifiers);
    if (!key) return paramErr;
    Registration r;
    r.key = *key;
    r.id = id;
    const auto label = labeller_ ? labeller_(id.id) : std::nullopt;
    // Without a label, id 7 gives the name "kestro-7" and the text "Kestro: kestro-7". The script
    // reports presses by this name.
    r.name = "kestro-" + (label ? label->name : std::to_string(id.id));
    r.text = "Kestro: " + (label ? label->text : r.name);
    // While released, the registration is only recorded; reclaimAll() asks the service for its key
    // later.
    if (!released_ && !claim(r)) {
        // The service keeps no half-registered action of ours behind.
        forget(r);
        return eventHotKeyExistsErr;
    }
    ref = nextRef_++;
    registrations_[ref] = std::move(r);
    sendShortcuts();
    prepare();
    return noErr;
}

OSStatus KWinHotKeys::unregisterHotKey(EventHotKeyRef ref) {
    auto it = registrations_.find(ref);
    if (it == registrations_.end()) return eventParameterNotFoundErr;
    if (!released_) forget(it->second);
    registrations_.erase(it);
    prepare();
    return noErr;
}

void KWinHotKeys::releaseAll() {
    if (released_) return;
    for (const auto& [ref, r] : registrations_) forget(r);
    released_ = true;
}

int KWinHotKeys::reclaimAll() {
    // Must be false by the next flush, or queueShortcuts() would send nothing and queuePrepared()
    // an empty table.
    released_ = false;
    int refused = 0;
    // A refused registration stays in the map, so a later reclaimAll() tries it again.
    for (const auto& [ref, r] : registrations_)
        if (!claim(r)) ++refused;
    sendShortcuts();
    prepare();
    return refused;
}

void KWinHotKeys::setPreparer(Preparer preparer) {
    preparer_ = std::move(preparer);
    prepare();
}

void KWinHotKeys::pressed(const std::string& name) {
    if (released_) return;
    for (const auto& [ref, r] : registrations_) {
        if (r.name != name) continue;
        // Each installed handler gets the id the caller registered, not the reference. A name that
        // matches no registration does nothing.
        for (const auto& handler : handlers_) handler(r.id);
        return;
    }
}

void KWinHotKeys::scriptStarted() {
    // A fresh script holds neither table; with the old copies kept, equal commands would be taken
    // for already sent and dropped.
    lastShortcuts_.clear();
    lastPrepared_.clear();
    sendShortcuts();
    prepare();
}

void KWinHotKeys::sendShortcuts() {
    shortcutsDirty_ = true;
    session_.wake();
}

void KWinHotKeys::prepare() {
    prepareDirty_ = true;
    session_.wake();
}

void KWinHotKeys::flush() {
    // Worked out as the turn's commands leave, so that a key registered and let go within the
    // turn (a probe for free keys) never reaches the script.
    if (std::exchange(shortcutsDirty_, false)) queueShortcuts();
    if (std::exchange(prepareDirty_, false)) queuePrepared();
}

void KWinHotKeys::queueShortcuts() {
    if (released_) return;
    std::vector<std::pair<std::string, std::string>> list;
    // The map runs in order of reference, so unchanged registrations give the same text and the
    // comparison below holds.
    for (const auto& [ref, r] : registrations_) list.emplace_back(r.name, r.text);
    auto command = MirrorCommands::shortcuts(list);
    if (command == lastShortcuts_) return;
    lastShortcuts_ = command;
    session_.queue(std::move(command));
}

void KWinHotKeys::queuePrepared() {
    if (!preparer_ || !session_.connected()) return;
    const auto& state = session_.state();
    std::vector<MirrorCommands::Prepared> answers;
    // While released the answers stay empty, which replaces any frames the script still holds.
    if (!released_) {
        for (const auto& [ref, r] : registrations_) {
            const auto answer = preparer_(r.id);
            if (!answer) continue;
            const auto* e = dynamic_cast<const MirrorElement*>(answer->window.get());
            // Leaves out answers that are not a window, or whose window is missing from the
            // current snapshot; such a key simply has no prepared frame.
            if (!e || e->kind != MirrorElement::Kind::window || !state.window(e->id)) continue;
            // Rounded as the written frame is (MirrorAccessibility::flushWrites).
            const MirrorRect frame{
                static_cast<int>(std::lround(answer->position.x + state.originX())),
                static_cast<int>(std::lround(answer->position.y + state.originY())),
                std::max(1, static_cast<int>(std::lround(answer->size.width))),
                std::max(1, static_cast<int>(std::lround(answer->size.height)))};
            // With an origin of -1920, a position of 100.4 becomes -1819.6 and rounds to -1820; a
            // width of 0.3 rounds to 0 and is raised to 1.
            answers.push_back({r.name, e->id, frame});
        }
    }
    // Only the count, when the answers are the ones the script holds already.
    auto table = MirrorCommands::prepared(0, answers);
    // Both tables are built with version 0, so only the answers count. If they are equal at
    // versions 41 and 42, just the number 42 is sent; at an unchanged version nothing is.
    if (table == lastPrepared_) {
        if (state.version != lastVersion_) session_.queue(MirrorCommands::prepared(state.version));
    } else {
        session_.queue(MirrorCommands::prepared(state.version, answers));
        lastPrepared_ = std::move(table);
    }
    lastVersion_ = state.version;
}

}  // namespace kestro
