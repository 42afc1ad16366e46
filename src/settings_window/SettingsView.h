#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "input/KeyCombination.h"
#include "platform/Accessibility.h"
#include "platform/MainQueue.h"
#include "platform/Rect.h"
#include "platform/View.h"
#include "settings/AppLanguage.h"
#include "settings/AppSettings.h"

namespace kestro {

// The settings page: what it shows and what the user's input does. The desktop draws the
// elements it is given and calls back with the user's choices; whenever anything shown changes,
// the page says so and the desktop asks for the elements again. Every looked-up text is looked up
// while the elements are built, so a rebuild after a language change speaks the new language.
class SettingsView : public View {
public:
    static constexpr Size size{470, 610};
    static constexpr double margin = 20;
    static constexpr double spacing = 15;
    static constexpr double permissionPollInterval = 1.0;
    // The only texts of the page not looked up, besides the language names.
    static constexpr const char* versionLabel = "v0.2";

    // How a text is set; the desktop maps each role to its own fonts.
    enum class TextStyle { body, title, title2, headline, subheadline, caption, caption2, cell };
    enum class ColorRole { primary, secondary, accent, green, orange, red };
    struct Text {
        std::string string;
        TextStyle style = TextStyle::body;
        ColorRole color = ColorRole::primary;
        bool bold = false;
        // Wraps onto as many lines as it needs; otherwise one line.
        bool wraps = false;
    };

    struct Header {
        std::string symbol;  // drawn in the accent colour
        Text name;
        Text tagline;
        Text version;
    };

    enum class PermissionAction { openSystemSettings, relaunchApp };
    struct PermissionButton {
        std::string title;
        PermissionAction action;
    };
    struct PermissionCard {
        bool trusted = false;
        std::string symbol;
        ColorRole symbolColor = ColorRole::green;
        Text title;
        Text detail;
        std::optional<Text> hint;
        std::vector<PermissionButton> buttons;
    };

    struct Separator {};

    struct LanguageEntry {
        AppLanguage language;
        std::string name;
    };
    struct LanguagePicker {
        std::string label;
        std::vector<LanguageEntry> entries;
        AppLanguage selected = AppLanguage::system;
    };

    enum class SwitchId { hotKeys, dragSnap, preview, launchAtLogin };
    struct Switch {
        SwitchId id;
        std::string label;
        bool on = false;
        bool enabled = true;
    };
    struct Switches {
        std::vector<Switch> rows;
        // Beside the launch-at-login switch where the desktop cannot start programs at login.
        std::optional<Text> launchAtLoginNote;
        // Below the drag-to-snap switch while the desktop's own edge tiling handles drags.
        std::optional<Text> dragSnapNote;
        // Below the switches after a failed launch-at-login change.
        std::optional<Text> loginError;
        // Below the switches while the last change of a setting or the language could not be
        // saved.
        std::optional<Text> saveError;
    };

    struct ShortcutsTitle {
        Text text;
        std::string resetTitle;  // the button that gives every command its default keys
    };

    // On a first start where default keys are taken: free ones offered, for the user to take
    // or leave.
    struct AlternativesOffer {
        Text text;
        std::string acceptTitle;
        std::string declineTitle;
    };

    struct ShortcutCell {
        std::string id;
        std::string title;
        std::string shortcut;  // the keys as the interface writes them, or its word for none
        // The desktop or another program holds the combination, so the shortcut does nothing.
        bool taken = false;
        bool none = false;
        // Waiting for the user to press the new keys.
        bool recording = false;
        std::string takenMark;  // looked up only for a taken cell: who holds it
        std::string takenHelp;
    };
    struct ShortcutGrid {
        static constexpr int columns = 2;
        static constexpr double maxHeight = 195;
        static constexpr double columnSpacing = 18;
        static constexpr double rowSpacing = 8;
        std::vector<ShortcutCell> cells;  // row by row
        std::size_t rowCount() const { return (cells.size() + columns - 1) / columns; }
    };

    struct Footnote {
        Text text;
    };

    using Element = std::variant<Header, PermissionCard, Separator, LanguagePicker, Switches,
                                 ShortcutsTitle, AlternativesOffer, ShortcutGrid, Footnote>;

    // Computes the permission and starts polling it.
    SettingsView();
    ~SettingsView() override;
    SettingsView(const SettingsView&) = delete;
    SettingsView& operator=(const SettingsView&) = delete;

    // The page from top to bottom, looked up now.
    std::vector<Element> body() const;
    Header header() const;
    PermissionCard permissionCard() const;
    // The keys of the card's title, detail and hint while window control is missing.
    struct PermissionTexts {
        const char* title;
        const char* detail;
        const char* hint;
    };
    static PermissionTexts permissionTexts(WindowControlObstacle obstacle);
    LanguagePicker languagePicker() const;
    Switches switches() const;
    ShortcutGrid shortcutGrid() const;
    std::optional<AlternativesOffer> alternativesOffer() const;

    bool trusted() const { return trusted_; }
    const std::optional<std::string>& loginError() const { return loginError_; }
    bool saveFailed() const { return saveFailed_; }
    std::optional<MainQueue::TimerId> permissionTimer() const { return permissionTimer_; }

    // The user's input.
    void setSwitch(SwitchId id, bool on);
    void chooseLanguage(AppLanguage language);
    void press(PermissionAction action);
    // Shortcuts: a row chosen waits for its new keys; the keys pressed then are applied at once
    // (none clears the row); another choice or a cancel stops the wait.
    void selectShortcut(const std::string& id);
    void recordShortcut(KeyCombination keys);
    void cancelRecording();
    void clearShortcut(const std::string& id);
    void resetShortcuts();
    const std::optional<std::string>& recordingId() const { return recording_; }
    // The free keys offered for taken defaults: take them all, or keep the defaults.
    void acceptAlternatives();
    void declineAlternatives();
    const std::vector<std::pair<std::string, KeyCombination>>& alternatives() const {
        return alternatives_;
    }

    // Told whenever something the page shows has changed; the page must then be drawn again.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void tick();
    void requestLaunchAtLogin(bool on);
    void notify() const;
    void noteSaved(bool stored);

    bool trusted_;
    WindowControlObstacle obstacle_;
    std::optional<ObstacleHolder> holder_;
    std::optional<std::string> loginError_;
    bool saveFailed_ = false;
    std::optional<MainQueue::TimerId> permissionTimer_;
    std::function<void()> changed_;
    std::optional<std::string> recording_;
    std::vector<std::pair<std::string, KeyCombination>> alternatives_;

    // Callbacks hold this weakly: one that arrives after the page went does nothing to it.
    std::shared_ptr<SettingsView*> self_;
    std::vector<AppSettings::Subscription> subscriptions_;
    uint64_t languageToken_ = 0;
    uint64_t hotKeyMarksToken_ = 0;
};

}  // namespace kestro
