#include "platform/qt/QtSettingsPage.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <memory>
#include <string>

#include "UiApp.h"
#include "input/HotKeyManager.h"
#include "layout/WindowAction.h"
#include "platform/qt/QtElidedLabel.h"
#include "platform/qt/QtSettingsTabs.h"
#include "platform/qt/QtSwitch.h"
#include "platform/qt/QtUserInterface.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppSettings.h"
#include "settings/L10n.h"
#include "settings_window/SettingsTabState.h"
#include "settings_window/SettingsTabView.h"

namespace kestro {
namespace {

class QtSettingsPageTest : public ::testing::Test {
protected:
    QtSettingsPageTest() { sim.resources().resourceDir = KESTRO_RESOURCES_DIR; }

    // The page as the user first sees it: laid out, shown and painted.
    std::unique_ptr<QtSettingsPage> open() {
        auto page = std::make_unique<QtSettingsPage>(std::make_shared<SettingsView>());
        page->show();
        settle();
        return page;
    }
    // Lets queued rebuilds and layout requests run.
    // The settings window as the program builds it: the tab container with the page, shown.
    static std::unique_ptr<AppWindow> showSettingsWindow(QtUserInterface& ui) {
        ui.addRenderer(QtSettingsTabs::render);
        auto window = ui.createWindow(SettingsView::size, kWindowTitled | kWindowClosable);
        window->setContentView(std::make_shared<SettingsTabView>(SettingsTabState::shared()));
        window->makeKeyAndOrderFront();
        settle();
        return window;
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    template <class T>
    static T* find(QWidget& page, const char* name) {
        auto* w = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QApplication& app = uiApp();
    SimPlatform sim;
};

std::string languageTag(AppLanguage language) {
    const std::string raw = AppLanguages::rawValue(language);
    return raw.empty() ? "system" : raw;
}

// Nothing the user should read is cut: wrapped texts get the height they need, one-line texts
// their full width, except action titles in the shortcut list, which end in an ellipsis clear of
// their glyphs.
void expectNothingCut(QWidget& page) {
    const QRect pageRect = page.rect();
    for (QLabel* l : page.findChildren<QLabel*>()) {
        if (!l->isVisibleTo(&page) || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        const std::string what =
            l->objectName().toStdString() + " \"" + l->text().toStdString() + "\"";
        if (auto* elided = qobject_cast<QtElidedLabel*>(l)) {
            if (!elided->isElided()) {
                EXPECT_LE(l->fontMetrics().horizontalAdvance(elided->fullText()),
                          l->contentsRect().width())
                    << what;
            }
            auto* glyphs = l->parentWidget()->findChild<QWidget*>(QStringLiteral("cellShortcut"));
            ASSERT_NE(glyphs, nullptr);
            const int titleEnd = l->x() + l->fontMetrics().horizontalAdvance(l->text());
            EXPECT_LE(titleEnd + 4, glyphs->x()) << what;
            EXPECT_LE(glyphs->geometry().right(), l->parentWidget()->width()) << what;
            continue;
        }
        if (l->wordWrap()) {
            // Measured afresh: the label's own answer never drops below its minimum height.
            const QRect box = l->contentsRect();
            const QRect needed = l->fontMetrics().boundingRect(QRect(0, 0, box.width(), 100000),
                                                               Qt::TextWordWrap, l->text());
            EXPECT_LE(needed.height(), box.height()) << what;
        } else {
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                << what;
            // The line the text itself needs: glyphs of another script come from a fallback
            // font whose line may be lower or higher than the label's own font's.
            const QRect line = l->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000),
                                                             Qt::TextSingleLine, l->text());
            EXPECT_LE(line.height(), l->contentsRect().height()) << what;
        }
        // Outside the shortcut list, every text lies inside the page.
        if (!page.findChild<QScrollArea*>(QStringLiteral("shortcutGrid"))->isAncestorOf(l)) {
            const QRect at(l->mapTo(&page, QPoint(0, 0)), l->size());
            EXPECT_TRUE(pageRect.contains(at)) << what;
        }
    }
    for (QtSwitch* s : page.findChildren<QtSwitch*>()) {
        EXPECT_LE(s->heightForWidth(s->width()), s->height()) << s->text().toStdString();
        EXPECT_LE(s->mapTo(&page, QPoint(0, s->height())).y(), pageRect.bottom());
    }
    for (QPushButton* b : page.findChildren<QPushButton*>())
        EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
}

// Every language choice, with the longer "permission needed" card and two combinations held by
// another program; a picture of each goes to the build tree for people to look at.
TEST_F(QtSettingsPageTest, EveryLanguageFitsThePageWithNothingCut) {
    const QString dir = QStringLiteral(KESTRO_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    sim.ax().setTrusted(false);
    const auto actions = WindowAction::all();
    // One combination the desktop binds, one another program holds; free keys are offered.
    const auto left = actions[0].defaultShortcut(), restore = actions[17].defaultShortcut();
    sim.hotKeys().setDesktopBinding(left.key, left.modifiers, "XFCE: left_workspace_key");
    sim.hotKeys().setConflict(restore.key, restore.modifiers);
    HotKeyManager::shared().start();
    HotKeyManager::shared().setEnabled(true);

    for (AppLanguage language : AppLanguages::allCases) {
        const std::string tag = languageTag(language);
        SCOPED_TRACE(tag);
        L10n::setLanguage(language);
        auto page = open();
        EXPECT_EQ(page->size(), QSize(470, 610));
        expectNothingCut(*page);

        // The list scrolls inside the page; the page itself keeps its size.
        auto* grid = find<QScrollArea>(*page, "shortcutGrid");
        ASSERT_NE(grid, nullptr);
        EXPECT_LE(grid->height(), 195);
        if (grid->widget()->height() > 195) {
            EXPECT_GT(grid->verticalScrollBar()->maximum(), 0);
        }
        EXPECT_EQ(page->size(), QSize(470, 610));
        EXPECT_EQ(page->findChildren<QWidget*>(QRegularExpression("^cell:")).size(), 18);
        EXPECT_EQ(page->findChildren<QLabel*>(QStringLiteral("cellTaken")).size(), 2);
        // Window control comes first: the offer of free keys waits for it.
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("alternativesOffer")), nullptr);

        const QString file =
            dir + QStringLiteral("/settings-%1.png").arg(QString::fromStdString(tag));
        EXPECT_TRUE(page->grab().save(file)) << file.toStdString();
    }

    // The granted form, for comparison.
    L10n::setLanguage(AppLanguage::english);
    sim.ax().setTrusted(true);
    auto page = open();
    expectNothingCut(*page);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("permissionHint")), nullptr);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("alternativesOffer")), nullptr);
    EXPECT_TRUE(page->grab().save(dir + QStringLiteral("/settings-en-granted.png")));
    L10n::setLanguage(AppLanguage::german);
    page = open();
    expectNothingCut(*page);
    EXPECT_TRUE(page->grab().save(dir + QStringLiteral("/settings-de-granted.png")));
}

// Choosing a row's keys and pressing new ones rebinds the command at once; Esc stops waiting.
// Each reason the desktop gives for missing window control, in every language: the card says
// what to do in full and the page keeps its size. Pictures of GNOME's first run (a new login
// needed) and of its extension switched off go to the build tree.
TEST_F(QtSettingsPageTest, EveryReasonForMissingWindowControlFitsInEveryLanguage) {
    const QString dir = QStringLiteral(KESTRO_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    sim.ax().setTrusted(false);
    using O = WindowControlObstacle;
    const struct {
        O obstacle;
        const char* picture;
    } cases[] = {{O::scriptNotLoaded, nullptr},
                 {O::extensionNeedsLogin, "gnome-login"},
                 {O::extensionOff, "gnome-off"},
                 {O::extensionMissing, nullptr},
                 {O::busNameTaken, nullptr}};
    for (const auto& c : cases) {
        sim.ax().setObstacle(c.obstacle);
        for (AppLanguage language : AppLanguages::allCases) {
            const std::string tag = languageTag(language);
            SCOPED_TRACE(tag + " " + std::to_string(static_cast<int>(c.obstacle)));
            L10n::setLanguage(language);
            auto page = open();
            EXPECT_EQ(page->size(), QSize(470, 610));
            expectNothingCut(*page);
            if (!c.picture) continue;
            const QString file =
                dir + QStringLiteral("/settings-%1-%2.png")
                          .arg(QString::fromStdString(tag), QString::fromLatin1(c.picture));
            EXPECT_TRUE(page->grab().save(file)) << file.toStdString();
        }
    }
}

TEST_F(QtSettingsPageTest, ARowRecordsTheKeysPressed) {
    L10n::setLanguage(AppLanguage::german);
    HotKeyManager::shared().start();
    HotKeyManager::shared().setEnabled(true);
    auto page = open();
    const auto keysOf = [&](const char* id) {
        auto* cell = page->findChild<QWidget*>(QStringLiteral("cell:") + QLatin1String(id));
        return cell ? cell->findChild<QPushButton*>(QStringLiteral("cellShortcut")) : nullptr;
    };
    ASSERT_NE(keysOf("layout.leftHalf"), nullptr);
    EXPECT_EQ(keysOf("layout.leftHalf")->text(), QStringLiteral("Strg+Alt+Links"));

    keysOf("layout.topLeft")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(keysOf("layout.topLeft")->text(), QStringLiteral("Tasten drücken …"));
    QKeyEvent shiftOnly(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(page.get(), &shiftOnly);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_U,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("U"));
    QApplication::sendEvent(page.get(), &press);
    QCoreApplication::processEvents();
    EXPECT_EQ(keysOf("layout.topLeft")->text(), QStringLiteral("Strg+Alt+Umschalt+U"));
    EXPECT_EQ(sim.hotKeys().press('u', controlKey | optionKey | shiftKey), noErr);

    keysOf("restore")->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page.get(), &escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(keysOf("restore")->text(), QStringLiteral("Strg+Alt+Löschen"));
    EXPECT_FALSE(page->model()->recordingId());
}

TEST_F(QtSettingsPageTest, LaunchAtLoginErrorFitsBelowTheSwitches) {
    L10n::setLanguage(AppLanguage::german);
    sim.loginItems().failure = "Der Ordner für den Autostart ist schreibgeschützt.";
    sim.ax().setTrusted(false);
    auto page = open();
    find<QtSwitch>(*page, "switch.launchAtLogin")->click();
    sim.clock().runUntilIdle();
    settle();
    auto* error = find<QLabel>(*page, "loginError");
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->text().toStdString().find("schreibgeschützt"), std::string::npos);
    EXPECT_EQ(page->size(), QSize(470, 610));
    expectNothingCut(*page);
    QDir().mkpath(QStringLiteral(KESTRO_SCREENSHOT_DIR));
    EXPECT_TRUE(
        page->grab().save(QStringLiteral(KESTRO_SCREENSHOT_DIR "/settings-de-login-error.png")));
}

TEST_F(QtSettingsPageTest, SwitchesWriteTheSettingsAndPreviewFollowsDragSnap) {
    L10n::setLanguage(AppLanguage::english);
    auto& settings = AppSettings::shared();
    auto page = open();

    find<QtSwitch>(*page, "switch.dragSnap")->click();
    EXPECT_FALSE(settings.dragSnapEnabled());
    settle();
    auto* preview = find<QtSwitch>(*page, "switch.preview");
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_TRUE(preview->isChecked());

    // By keyboard: Space on the focused switch.
    auto* hotKeys = find<QtSwitch>(*page, "switch.hotKeys");
    hotKeys->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(hotKeys, &press);
    QApplication::sendEvent(hotKeys, &release);
    EXPECT_FALSE(settings.hotKeysEnabled());
    settle();
    EXPECT_FALSE(find<QtSwitch>(*page, "switch.hotKeys")->isChecked());

    settings.setDragSnapEnabled(true);
    settle();
    preview = find<QtSwitch>(*page, "switch.preview");
    EXPECT_TRUE(preview->isEnabled());
    preview->click();
    EXPECT_FALSE(settings.showPreview());
}

// A click that could not be saved leaves the switch, and a language that could not be saved the
// picker, as they were, with the reason below the switches in the page's language.
TEST_F(QtSettingsPageTest, AFailedSaveTurnsTheControlBackAndSaysSo) {
    L10n::setLanguage(AppLanguage::russian);
    auto page = open();
    sim.userDefaults().failWrites = true;
    auto* toggle = find<QtSwitch>(*page, "switch.dragSnap");
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    settle();
    EXPECT_TRUE(find<QtSwitch>(*page, "switch.dragSnap")->isChecked());
    EXPECT_TRUE(AppSettings::shared().dragSnapEnabled());
    auto* error = find<QLabel>(*page, "saveError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text().toStdString(), L10n::text("settings.saveFailed"));
    expectNothingCut(*page);
    QDir().mkpath(QStringLiteral(KESTRO_SCREENSHOT_DIR));
    EXPECT_TRUE(
        page->grab().save(QStringLiteral(KESTRO_SCREENSHOT_DIR "/settings-ru-save-error.png")));

    auto* combo = find<QComboBox>(*page, "languagePicker");
    const int german = combo->findText(QStringLiteral("Deutsch"));
    combo->setCurrentIndex(german);
    emit combo->activated(german);
    settle();
    EXPECT_EQ(find<QComboBox>(*page, "languagePicker")->currentText(), QStringLiteral("Русский"));
    EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("saveError")), nullptr);

    sim.userDefaults().failWrites = false;
    find<QtSwitch>(*page, "switch.dragSnap")->click();
    settle();
    EXPECT_FALSE(find<QtSwitch>(*page, "switch.dragSnap")->isChecked());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("saveError")), nullptr);
}

// Launch at login keeps showing the stored value until the desktop has answered.
TEST_F(QtSettingsPageTest, LaunchAtLoginSwitchWaitsForTheAnswer) {
    auto page = open();
    auto* toggle = find<QtSwitch>(*page, "switch.launchAtLogin");
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    sim.clock().runUntilIdle();
    settle();
    EXPECT_TRUE(find<QtSwitch>(*page, "switch.launchAtLogin")->isChecked());
    EXPECT_TRUE(sim.loginItems().enabled);
}

TEST_F(QtSettingsPageTest, ChoosingALanguageRelabelsTheOpenPage) {
    L10n::setLanguage(AppLanguage::english);
    auto page = open();
    auto* combo = find<QComboBox>(*page, "languagePicker");
    ASSERT_EQ(combo->count(), 8);
    EXPECT_EQ(combo->currentIndex(), 1);
    const int german = combo->findText(QStringLiteral("Deutsch"));
    combo->setCurrentIndex(german);
    emit combo->activated(german);
    settle();

    EXPECT_EQ(L10n::currentLanguage(), AppLanguage::german);
    EXPECT_EQ(find<QLabel>(*page, "shortcutsTitle")->text().toStdString(),
              L10n::text("settings.shortcutsTitle"));
    EXPECT_EQ(find<QtSwitch>(*page, "switch.hotKeys")->text().toStdString(),
              L10n::text("settings.toggleHotkeys"));
    combo = find<QComboBox>(*page, "languagePicker");
    EXPECT_EQ(combo->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(combo->itemText(0).toStdString(), L10n::text("language.system"));
}

TEST_F(QtSettingsPageTest, TakenMarkFollowsTheLiveState) {
    L10n::setLanguage(AppLanguage::english);
    const auto left = WindowAction::all()[0];
    sim.hotKeys().setConflict(left.defaultShortcut().key, left.defaultShortcut().modifiers);
    HotKeyManager::shared().start();
    auto page = open();
    EXPECT_TRUE(page->findChildren<QLabel*>(QStringLiteral("cellTaken")).isEmpty());

    HotKeyManager::shared().setEnabled(true);
    settle();
    auto* cell =
        page->findChild<QWidget*>(QStringLiteral("cell:") + QString::fromStdString(left.id()));
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell->findChild<QLabel*>(QStringLiteral("cellTaken")), nullptr);
    EXPECT_EQ(cell->toolTip().toStdString(), L10n::text("settings.shortcutTakenHelp"));

    HotKeyManager::shared().setEnabled(false);
    settle();
    EXPECT_TRUE(page->findChildren<QLabel*>(QStringLiteral("cellTaken")).isEmpty());
}

// The window made for the container shows it whole, with the page centred in the tab.
TEST_F(QtSettingsPageTest, WindowShowsTheContainerWholeWithThePageCentred) {
    L10n::setLanguage(AppLanguage::english);
    QtUserInterface ui;
    auto window = showSettingsWindow(ui);

    QWidget* top = static_cast<QtAppWindow*>(window.get())->widget();
    auto* tabs = top->findChild<QtSettingsTabs*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->size(), QSize(520, 640));
    EXPECT_TRUE(top->rect().contains(QRect(tabs->mapTo(top, QPoint(0, 0)), tabs->size())));
    EXPECT_EQ(tabs->tabText(0).toStdString(), L10n::text("settings.title"));
    EXPECT_FALSE(tabs->tabIcon(0).isNull());
    EXPECT_EQ(tabs->currentIndex(), SettingsTabState::shared().tab());

    auto* page = tabs->findChild<QtSettingsPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size(), QSize(470, 610));
    QWidget* area = tabs->currentWidget();
    const QRect inArea(page->mapTo(area, QPoint(0, 0)), page->size());
    EXPECT_TRUE(area->rect().contains(inArea));
    EXPECT_LE(std::abs(inArea.center().x() - area->rect().center().x()), 1);
    EXPECT_LE(std::abs(inArea.center().y() - area->rect().center().y()), 1);
    EXPECT_TRUE(top->grab().save(QStringLiteral(KESTRO_SCREENSHOT_DIR "/settings-window.png")));
}

// A closed window keeps nothing: its widgets and its page are gone a moment after the close, and
// the page's timer with them.
TEST_F(QtSettingsPageTest, ClosingTheWindowLetsGoOfItsWidgetsAndItsPage) {
    QtUserInterface ui;
    auto window = showSettingsWindow(ui);
    std::weak_ptr<View> content = window->contentView();
    QPointer<QWidget> top = static_cast<QtAppWindow*>(window.get())->widget();
    ASSERT_TRUE(top);
    EXPECT_TRUE(sim.clock().hasRepeatingTimers());

    top->close();
    EXPECT_FALSE(window->isVisible());
    settle();
    EXPECT_TRUE(top.isNull());
    EXPECT_TRUE(content.expired());
    EXPECT_FALSE(sim.clock().hasRepeatingTimers());
    window->setTitle("after");  // a window let go takes calls and does nothing
    window->makeKeyAndOrderFront();
    EXPECT_FALSE(window->isVisible());
}

// Nothing of a closed page is left to be reached: the timer goes with the model.
TEST_F(QtSettingsPageTest, ClosingThePageStopsThePermissionPoll) {
    {
        auto page = open();
        EXPECT_TRUE(sim.clock().hasRepeatingTimers());
    }
    EXPECT_FALSE(sim.clock().hasRepeatingTimers());
    AppSettings::shared().setHotKeysEnabled(false);
    settle();
}

}  // namespace
}  // namespace kestro
