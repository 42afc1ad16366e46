#pragma once

#include <QDBusConnection>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/HotKeyService.h"

namespace kestro {

class KWinSession;

// Global shortcuts registered with KWin's shortcut service (kglobalaccel) among KWin's own, as
// "Kestro: <title>": a key KWin or another program holds is refused by the service (the
// registration fails as taken). Kestro's own settings decide the keys, so none is loaded from
// the service's saved configuration.
//
// The keys run handlers of Kestro's script inside KWin, not a D-Bus signal to Kestro: the script
// hears a key where KWin does. For each key it holds the frame Kestro prepared for it (asked of
// the app after every change KWin reports), sets that frame at once, and then tells Kestro of
// the press, whose handler acts as for any key. A key with no prepared frame, or one prepared
// before the latest change, waits for Kestro's answer instead.
class KWinHotKeys : public HotKeyService {
public:
    using Log = std::function<void(const std::string&)>;
    // The name and the text a registration is shown under; the numeric id when none.
    struct Label {
        std::string name;
        std::string text;
    };
    using Labeller = std::function<std::optional<Label>(uint32_t id)>;

    KWinHotKeys(QDBusConnection bus, KWinSession& session, Labeller labeller, Log log);
    ~KWinHotKeys() override;

    OSStatus installHandler(Handler handler, EventHotKeyRef& ref) override;
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                            EventHotKeyRef& ref) override;
    OSStatus unregisterHotKey(EventHotKeyRef ref) override;
    void setPreparer(Preparer preparer) override;

    // The script reports a press of the shortcut of this name.
    void pressed(const std::string& name);
    // The script (re)started: it learns the shortcuts and their prepared frames anew.
    void scriptStarted();
    // Every key's frame is to be worked out again for the state KWin last reported.
    void prepare();
    // Before the turn's commands leave: the shortcuts and the frames that changed go with them.
    void flush();

    // Gives every key back (for a new instance, or at quit) and takes them again.
    void releaseAll();
    int reclaimAll();

    // The key as kglobalaccel stores it (Qt's key code with modifier bits); none for a key code
    // the shortcut table does not use.
    static std::optional<int> qtKey(uint32_t keyCode, uint32_t modifiers);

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
    void forgetEarlierComponent();
    // The shortcuts with keys, for the script to hear.
    void sendShortcuts();
    void queueShortcuts();
    void queuePrepared();

    QDBusConnection bus_;
    KWinSession& session_;
    Preparer preparer_;
    std::string lastShortcuts_;
    std::string lastPrepared_;  // the answers last sent, at count 0
    long long lastVersion_ = -1;
    bool shortcutsDirty_ = false;
    bool prepareDirty_ = false;
    Labeller labeller_;
    Log log_;
    std::vector<Handler> handlers_;
    std::map<EventHotKeyRef, Registration> registrations_;
    EventHotKeyRef nextRef_ = 1;
    bool released_ = false;
    bool earlierForgotten_ = false;
};

}  // namespace kestro
