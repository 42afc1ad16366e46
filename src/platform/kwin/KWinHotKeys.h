#pragma once

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/HotKeyService.h"

namespace kestro {

// Global shortcuts registered with KWin's shortcut service (kglobalaccel) as a component of their
// own, "kestro": the user sees them under Kestro in the desktop's shortcut settings, a key KWin
// or another program holds is refused by the service (the registration fails as taken), and the
// presses come back as a D-Bus signal. Kestro's own settings decide the keys, so none is loaded
// from the service's saved configuration.
class KWinHotKeys : public QObject, public HotKeyService {
    Q_OBJECT

public:
    using Log = std::function<void(const std::string&)>;
    // The name and the text a registration is shown under; the numeric id when none.
    struct Label {
        std::string name;
        std::string text;
    };
    using Labeller = std::function<std::optional<Label>(uint32_t id)>;

    KWinHotKeys(QDBusConnection bus, Labeller labeller, Log log);
    ~KWinHotKeys() override;

    OSStatus installHandler(Handler handler, EventHotKeyRef& ref) override;
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                            EventHotKeyRef& ref) override;
    OSStatus unregisterHotKey(EventHotKeyRef ref) override;

    // Gives every key back (for a new instance, or at quit) and takes them again.
    void releaseAll();
    int reclaimAll();

    // The key as kglobalaccel stores it (Qt's key code with modifier bits); none for a key code
    // the shortcut table does not use.
    static std::optional<int> qtKey(uint32_t keyCode, uint32_t modifiers);

private Q_SLOTS:
    void pressed(const QString& component, const QString& action, qlonglong timestamp);

private:
    struct Registration {
        int key = 0;
        EventHotKeyID id;
        std::string name;
        std::string text;
    };
    // True when the service gave the action its key.
    bool claim(const Registration& r);
    void forget(const Registration& r);

    QDBusConnection bus_;
    Labeller labeller_;
    Log log_;
    std::vector<Handler> handlers_;
    std::map<EventHotKeyRef, Registration> registrations_;
    EventHotKeyRef nextRef_ = 1;
    bool released_ = false;
};

}  // namespace kestro
