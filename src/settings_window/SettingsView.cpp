/*
 * Describes the settings page as a list of plain elements and turns the user's input into changes
 * of settings, hot keys and language. body builds the list anew from the shared managers and the
 * page's few fields on each call. The constructor subscribes to settings, language and hot keys
 * and starts a permission poll; those callbacks end in notify, which runs the handler that has the
 * page drawn again. Input methods write to the managers and either notify themselves or leave the
 * redraw to a subscription, so a field that is shown has to be set before the write that triggers
 * the redraw.
 */
#include "settings_window/SettingsView.h"

#include <utility>

#include "input/HotKeyManager.h"
#include "layout/AXPermission.h"
#include "layout/WindowAction.h"
#include "platform/Platform.h"
#include "settings/L10n.h"
#include "settings/LanguageManager.h"
#include "settings/LaunchAtLogin.h"

namespace kestro {

namespace {

using Text = SettingsView::Text;
using Style = SettingsView::TextStyle;
using ColorRole = SettingsView::ColorRole;

// The text is looked up during the call, so a result kept across a language change would stay in
// the old language.
Text looked(const std::string& key, Style style, ColorRole color = ColorRole::primary,
            bool bold = false, bool wraps = false) {
    return {L10n::text(key), style, color, bold, wraps};
}

// Every name but the first reads the same in every interface language.
std::string languageName(AppLanguage language) {
    switch (language) {
        case AppLanguage::system:
            return L10n::text("language.system");
        case AppLanguage::english:
            return "English";
        case AppLanguage::simplifiedChinese:
            return "简体中文";
        case AppLanguage::german:
            return "Deutsch";
        case AppLanguage::french:
            return "Français";
        case AppLanguage::russian:
            return "Русский";
        case AppLanguage::japanese:
            return "日本語";
        case AppLanguage::spanish:
            return "Español";
    }
    // Reached only by a value that has no case above; its name is empty.
    return {};
}

}  // namespace

// The permission and obstacle read here are the baseline that tick compares with. self_ owns a
// pointer to the page, not the page itself: it serves only to tell callbacks whether the page
// still exists.
SettingsView::SettingsView()
    : trusted_(AXPermission::isGranted()),
      obstacle_(AXPermission::obstacle()),
      self_(std::make_shared<SettingsView*>(this)) {
    // Callbacks get a weak pointer instead of `this`. Locking it works only while self_ is held,
    // which the destructor drops first.
    const std::weak_ptr<SettingsView*> weak = self_;
    // The new value is ignored, since body reads the settings again.
    auto changed = [weak](bool) {
        if (auto page = weak.lock()) (*page)->notify();
    };
    auto& settings = AppSettings::shared();
    subscriptions_.push_back(settings.observeHotKeysEnabled(changed));
    subscriptions_.push_back(settings.observeDragSnapEnabled(changed));
    subscriptions_.push_back(settings.observeShowPreview(changed));
    subscriptions_.push_back(settings.observeLaunchAtLogin(changed));
    subscriptions_.push_back(settings.observeSaved([weak](bool stored) {
        if (auto page = weak.lock()) (*page)->noteSaved(stored);
    }));
    languageToken_ = LanguageManager::shared().addObserver([weak](int64_t) {
        if (auto page = weak.lock()) (*page)->notify();
    });
    auto& hotKeys = HotKeyManager::shared();
    if (hotKeys.shouldOfferAlternatives()) {
        alternatives_ = hotKeys.freeAlternatives();
        // Nothing free to offer: nothing to ask either, now or at the next start.
        if (alternatives_.empty()) hotKeys.noteAlternativesOffered();
    }
    hotKeyMarksToken_ = hotKeys.addChangeObserver([weak] {
        if (auto page = weak.lock()) (*page)->notify();
    });
    // The poll itself does not redraw; tick notifies only when something differs from the last
    // reading.
    permissionTimer_ =
        Platform::current().mainQueue().scheduleRepeating(permissionPollInterval, [weak] {
            if (auto page = weak.lock()) (*page)->tick();
        });
}

SettingsView::~SettingsView() {
    // This comes first, so that a callback arriving during the rest of the teardown finds nothing
    // to lock.
    self_.reset();
    // Without a platform the removals below are skipped. With self_ gone, a callback left behind
    // does nothing.
    if (!Platform::isInstalled()) return;
    auto& platform = Platform::current();
    if (permissionTimer_) platform.mainQueue().cancelTimer(*permissionTimer_);
    subscriptions_.clear();
    LanguageManager::shared().removeObserver(languageToken_);
    HotKeyManager::shared().removeChangeObserver(hotKeyMarksToken_);
}

void SettingsView::tick() {
    const bool now = AXPermission::isGranted();
    const WindowControlObstacle obstacle = AXPermission::obstacle();
    // Both are compared because the obstacle can change while the permission stays missing. Going
    // from extensionMissing to extensionNeedsLogin keeps trusted_ false but needs other texts on
    // the card.
    if (now == trusted_ && obstacle == obstacle_) return;
    trusted_ = now;
    obstacle_ = obstacle;
    notify();
}

void SettingsView::notify() const {
    // The handler is empty until setChangeHandler is called, and calling an empty std::function
    // would throw.
    if (changed_) changed_();
}

void SettingsView::noteSaved(bool stored) {
    // stored and saveFailed_ are opposites, so equality with !stored means no change. With
    // saveFailed_ false and stored true, false == false returns early; only a first failure, or a
    // success after one, redraws.
    if (saveFailed_ == !stored) return;
    saveFailed_ = !stored;
    notify();
}

// The order of the elements is their order on the page, from top to bottom.
std::vector<SettingsView::Element> SettingsView::body() const {
    std::vector<Element> elements = {
        header(),
        permissionCard(),
        Separator{},
        languagePicker(),
        switches(),
        Separator{},
        ShortcutsTitle{looked("settings.shortcutsTitle", Style::headline),
                       L10n::text("settings.resetShortcuts")}};
    elements.push_back(shortcutGrid());
    // The offer of free keys stands where the hint on editing does: the page keeps its size.
    if (auto offer = alternativesOffer())
        elements.push_back(*offer);
    else
        elements.push_back(Footnote{looked("settings.shortcutEditHint", Style::caption2,
                                           ColorRole::secondary, false, true)});
    return elements;
}

std::optional<SettingsView::AlternativesOffer> SettingsView::alternativesOffer() const {
    // One request at a time: window control first, which the page asks for while it is missing.
    if (alternatives_.empty() || !trusted_) return std::nullopt;
    // An unknown id at the front hides the whole offer, even if later entries are known.
    const auto& [id, keys] = alternatives_.front();
    const auto action = WindowAction::withId(id);
    if (!action) return std::nullopt;
    // The count covers all entries, but only the first one's keys are shown: three alternatives
    // fill the format with 3 and the display text of the first.
    return AlternativesOffer{
        Text{L10n::format("settings.alternativesOffer",
                          {std::to_string(alternatives_.size()), keys.displayText()}),
             Style::caption, ColorRole::orange, false, true},
        L10n::text("settings.alternativesAccept"), L10n::text("settings.alternativesDecline")};
}

SettingsView::Header SettingsView::header() const {
    return {"rectangle.split.2x1", looked("app.name", Style::title, ColorRole::primary, true),
            looked("app.tagline", Style::caption, ColorRole::secondary),
            Text{versionLabel, Style::caption, ColorRole::secondary}};
}

// Returns lookup keys, not finished texts, so permissionCard can look them up in the current
// language.
SettingsView::PermissionTexts SettingsView::permissionTexts(WindowControlObstacle obstacle) {
    switch (obstacle) {
        case WindowControlObstacle::scriptNotLoaded:
            return {"settings.permissionNeeded", "settings.permissionDetailKWinScript",
                    "settings.permissionHintKWinScript"};
        case WindowControlObstacle::extensionNeedsLogin:
            return {"settings.permissionNeededLogin", "settings.permissionDetailExtensionLogin",
                    "settings.permissionHintExtensionLogin"};
        case WindowControlObstacle::extensionOff:
            return {"settings.permissionNeeded", "settings.permissionDetailExtensionOff",
                    "settings.permissionHintExtensionOff"};
        case WindowControlObstacle::extensionMissing:
            return {"settings.permissionNeeded", "settings.permissionDetailExtensionMissing",
                    "settings.permissionHintExtensionMissing"};
        case WindowControlObstacle::busNameTaken:
            return {"settings.permissionNeeded", "settings.permissionDetailNameTaken",
                    "settings.permissionHintNameTaken"};
        // These two have no texts of their own and use the general ones below. none can get here
        // too, when permission is missing but no obstacle is reported.
        case WindowControlObstacle::none:
        case WindowControlObstacle::noWindowManager:
            break;
    }
    return {"settings.permissionNeeded", "settings.permissionNeededDetail",
            "settings.permissionRestartHint"};
}

// Has two shapes: the granted card has no hint and a single button, the other one has a hint and
// one or two buttons. It uses the values last stored by the constructor or tick and does not ask
// for the permission itself.
SettingsView::PermissionCard SettingsView::permissionCard() const {
    PermissionCard card;
    card.trusted = trusted_;
    if (trusted_) {
        card.symbol = "checkmark.circle.fill";
        card.symbolColor = ColorRole::green;
        card.title = looked("settings.permissionGranted", Style::subheadline, ColorRole::primary,
                            true, true);
        card.detail = looked("settings.permissionGrantedDetail", Style::caption,
                             ColorRole::secondary, false, true);
        card.buttons = {
            {L10n::text("settings.openSettings"), PermissionAction::openSystemSettings}};
        return card;
    }
    const PermissionTexts texts = permissionTexts(obstacle_);
    card.symbol = "exclamationmark.triangle.fill";
    card.symbolColor = ColorRole::orange;
    card.title = looked(texts.title, Style::subheadline, ColorRole::primary, true, true);
    card.detail = looked(texts.detail, Style::caption, ColorRole::secondary, false, true);
    card.hint = looked(texts.hint, Style::caption2, ColorRole::secondary, false, true);
    card.buttons = {{L10n::text("settings.grant"), PermissionAction::openSystemSettings}};
    // GNOME Shell's extension comes with a new login or a switch in GNOME's own settings; a
    // restart of Kestro changes nothing there. A name another program holds is taken as soon
    // as it is free; a restart would only let a program waiting for it have it.
    const bool extension = obstacle_ == WindowControlObstacle::extensionNeedsLogin ||
                           obstacle_ == WindowControlObstacle::extensionOff ||
                           obstacle_ == WindowControlObstacle::extensionMissing ||
                           obstacle_ == WindowControlObstacle::busNameTaken;
    if (!extension)
        card.buttons.push_back({L10n::text("settings.restart"), PermissionAction::relaunchApp});
    return card;
}

SettingsView::LanguagePicker SettingsView::languagePicker() const {
    LanguagePicker picker;
    picker.label = L10n::text("settings.language");
    for (AppLanguage language : AppLanguages::allCases)
        picker.entries.push_back({language, languageName(language)});
    // Taken from L10n rather than from the last choice, so a choice that could not be stored does
    // not stay selected.
    picker.selected = L10n::currentLanguage();
    return picker;
}

SettingsView::Switches SettingsView::switches() const {
    const auto& settings = AppSettings::shared();
    const bool loginItems = Platform::current().loginItems().supported();
    Switches out;
    // The third value is whether the switch is on, the fourth whether it can be used, true if left
    // out. With drag-to-snap off, the preview row is disabled but still shows its stored value.
    out.rows = {
        {SwitchId::hotKeys, L10n::text("settings.toggleHotkeys"), settings.hotKeysEnabled()},
        {SwitchId::dragSnap, L10n::text("settings.toggleDragSnap"), settings.dragSnapEnabled()},
        {SwitchId::preview, L10n::text("settings.togglePreview"), settings.showPreview(),
         settings.dragSnapEnabled()},
        // Where nothing can start programs at login, the switch stays off and does nothing.
        {SwitchId::launchAtLogin, L10n::text("settings.toggleLaunchAtLogin"),
         loginItems && settings.launchAtLogin()},
    };
    if (auto owner = Platform::current().eventMonitors().desktopDragOwner())
        out.dragSnapNote = Text{L10n::format("settings.dragsLeftToDesktop", {*owner}),
                                Style::caption2, ColorRole::secondary, false, true};
    if (!loginItems)
        out.launchAtLoginNote =
            looked("launchAtLogin.unsupported", Style::caption2, ColorRole::secondary);
    // Already a finished text, formatted when the change failed, so it keeps the language of that
    // moment.
    if (loginError_)
        out.loginError = Text{*loginError_, Style::caption, ColorRole::red, false, true};
    if (saveFailed_)
        out.saveError = looked("settings.saveFailed", Style::caption, ColorRole::red, false, true);
    return out;
}

SettingsView::ShortcutGrid SettingsView::shortcutGrid() const {
    const auto& hotKeys = HotKeyManager::shared();
    ShortcutGrid grid;
    for (const WindowAction& action : WindowAction::all()) {
        ShortcutCell cell;
        cell.id = action.id();
        cell.title = action.title();
        // Read once per cell, so the keys, the taken flag and the holder come from the same
        // answer.
        const auto status = hotKeys.status(action);
        cell.none = status.keys.empty();
        cell.shortcut = status.keys.displayText();
        // An empty recording_ equals no id, so without a wait no cell is marked.
        cell.recording = recording_ == cell.id;
        if (cell.recording) cell.shortcut = L10n::text("settings.shortcutRecording");
        cell.taken = status.state == HotKeyManager::State::taken;
        if (cell.taken) {
            // The mark names the desktop; what the desktop does with the keys ("XFCE:
            // left_workspace_key") goes with the explanation, where there is room.
            const std::string desktop = status.heldBy.substr(0, status.heldBy.find(':'));
            cell.takenMark = status.byDesktop ? L10n::format("settings.shortcutDesktop", {desktop})
                                              : L10n::text("settings.shortcutTaken");
            cell.takenHelp = L10n::text(status.byDesktop ? "settings.shortcutDesktopHelp"
                                                         : "settings.shortcutTakenHelp");
            // heldBy goes in whole here, while the mark has it only up to the first colon: "XFCE:
            // left_workspace_key" gives the mark XFCE and a help text ending in "(XFCE:
            // left_workspace_key)". Without a colon, find returns npos and the mark carries the
            // full text as well.
            if (status.byDesktop) cell.takenHelp += " (" + status.heldBy + ")";
        }
        grid.cells.push_back(std::move(cell));
    }
    return grid;
}

// Does not notify; a redraw comes through the subscriptions made in the constructor.
void SettingsView::setSwitch(SwitchId id, bool on) {
    auto& settings = AppSettings::shared();
    switch (id) {
        case SwitchId::hotKeys:
            settings.setHotKeysEnabled(on);
            return;
        case SwitchId::dragSnap:
            settings.setDragSnapEnabled(on);
            return;
        case SwitchId::preview:
            // Kept as it is while drag-to-snap is off.
            if (settings.dragSnapEnabled()) settings.setShowPreview(on);
            return;
        case SwitchId::launchAtLogin:
            requestLaunchAtLogin(on);
            return;
    }
}

void SettingsView::requestLaunchAtLogin(bool on) {
    if (!Platform::current().loginItems().supported()) return;
    // The switch keeps the stored value until the desktop has answered; the stored value then
    // moves it.
    const std::weak_ptr<SettingsView*> weak = self_;
    // The answer may come after the page is gone. The setting is then still written, and only the
    // page's own error text is left alone.
    LaunchAtLogin::set(on, [weak, on](const std::optional<std::string>& error) {
        auto page = weak.lock();
        if (!error) {
            // The error is changed before the setting is written, here and in the failure case
            // below, because this callback does not notify: a redraw caused by the write must
            // already find the right error.
            if (page) (*page)->loginError_.reset();
            AppSettings::shared().setLaunchAtLogin(on);
            return;
        }
        if (page) (*page)->loginError_ = L10n::format("settings.launchAtLoginFailed", {*error});
        // Whatever was asked, the switch shows what the desktop really does now.
        AppSettings::shared().setLaunchAtLogin(LaunchAtLogin::isEnabled());
    });
}

void SettingsView::chooseLanguage(AppLanguage language) {
    // Not stored, the choice is undone: the rebuild below shows the language still in use.
    saveFailed_ = !L10n::setLanguage(language);
    // Runs whether or not the choice was stored. It reaches the language observer from the
    // constructor, which notifies, so saveFailed_ has to be set before it.
    LanguageManager::shared().increment();
}

void SettingsView::selectShortcut(const std::string& id) {
    // An unknown id is ignored and leaves a wait already running on another row untouched.
    if (!WindowAction::withId(id)) return;
    recording_ = id;
    notify();
}

void SettingsView::recordShortcut(KeyCombination keys) {
    // Keys that arrive while no row is waiting are dropped.
    if (!recording_) return;
    const auto action = WindowAction::withId(*recording_);
    // Cleared after the id has been used but before bind, whose change observer may have the grid
    // rebuilt; the cell would otherwise still show as recording.
    recording_.reset();
    if (action) HotKeyManager::shared().bind(*action, keys);
    notify();
}

void SettingsView::cancelRecording() {
    if (!recording_) return;
    recording_.reset();
    notify();
}

void SettingsView::clearShortcut(const std::string& id) {
    // Ends a wait on any row, not just the one being cleared. That is why the page notifies even
    // when the id is unknown.
    recording_.reset();
    if (const auto action = WindowAction::withId(id)) HotKeyManager::shared().bind(*action, {});
    notify();
}

void SettingsView::resetShortcuts() {
    // A wait still open would otherwise let the next keys pressed overwrite one of the restored
    // defaults.
    recording_.reset();
    HotKeyManager::shared().resetAll();
    notify();
}

void SettingsView::acceptAlternatives() {
    auto& hotKeys = HotKeyManager::shared();
    // The exchange empties alternatives_ before the first bind, so a redraw set off by a bind no
    // longer shows the offer. The old list lives on as the loop's temporary until the loop ends.
    // Entries with an unknown id are skipped.
    for (const auto& [id, keys] : std::exchange(alternatives_, {}))
        if (const auto action = WindowAction::withId(id)) hotKeys.bind(*action, keys);
    hotKeys.noteAlternativesOffered();
    notify();
}

void SettingsView::declineAlternatives() {
    alternatives_.clear();
    // Declining is recorded just like accepting, so the question counts as asked; the bindings
    // stay as they are.
    HotKeyManager::shared().noteAlternativesOffered();
    notify();
}

// Does not notify: a permission granted afterwards is noticed by the poll in tick.
void SettingsView::press(PermissionAction action) {
    switch (action) {
        case PermissionAction::openSystemSettings:
            AXPermission::openSystemSettings();
            return;
        case PermissionAction::relaunchApp:
            AXPermission::relaunchApp();
            return;
    }
}

}  // namespace kestro
