#include "platform/qt/QtStatusItem.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/process/LinuxSystemLog.h"

#include "platform/qt/QtImageIconEngine.h"
#include "platform/qt/QtKeyEquivalent.h"
#include "platform/qt/QtMenuStyle.h"

namespace kestro {

namespace {

// The colour of a menu's text for an icon in `mode`: greyed when the row is disabled, the
// highlighted text colour on the selected row.
QColor menuTextColor(const QWidget* menu, QIcon::Mode mode) {
    const QPalette palette = menu ? menu->palette() : QApplication::palette();
    switch (mode) {
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::Text);
        case QIcon::Active:
        case QIcon::Selected:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case QIcon::Normal:
            break;
    }
    return palette.color(QPalette::Active, QPalette::Text);
}

}  // namespace

QtStatusItem::QtStatusItem(PanelTint panelTint)
    : panelTint_(std::move(panelTint)),
      menuStyle_(std::make_unique<QtMenuStyle>()),
      qmenu_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>()) {
    qmenu_->setObjectName(QStringLiteral("kestroStatusMenu"));
    qmenu_->setStyle(menuStyle_.get());
    connect(qmenu_.get(), &QMenu::aboutToShow, this, &QtStatusItem::aboutToShow);
    qmenu_->installEventFilter(this);
    tray_->setContextMenu(qmenu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Two clicks close together arrive as a double click: a user still wants the
                // menu.
                if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
                    return;
                if (qmenu_->isVisible()) return;
                qmenu_->popup(QCursor::pos());
            });
}

bool QtStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // A menu that is open holds the keyboard, and Qt looks up a popup's shortcuts only through
    // a menu bar: the open menu matches its rows' keys itself.
    if (watched != qmenu_.get() || event->type() != QEvent::KeyPress) return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    const QKeySequence keys(press->keyCombination());
    for (QAction* action : qmenu_->actions()) {
        if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == keys) {
            qmenu_->hide();
            action->trigger();
            return true;
        }
    }
    return false;
}

QtStatusItem::~QtStatusItem() {
    if (menu_) menu_->setChangeObserver(nullptr);
}

void QtStatusItem::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    refreshIcon();
}

void QtStatusItem::refreshIcon() {
    if (!image_) {
        tray_->setIcon(QIcon());
        return;
    }
    auto tint = panelTint_;
    // Only a name the panel can find: one it cannot would leave it showing nothing at all.
    const bool installed = !themeIconName_.isEmpty() &&
                           !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                   QStringLiteral("icons/hicolor/scalable/apps/") +
                                                       themeIconName_ + QStringLiteral(".svg"))
                                .isEmpty();
    tray_->setIcon(QIcon(new QtImageIconEngine(
        image_,
        [tint](QIcon::Mode mode) {
            if (auto color = tint ? tint(trayWindow()) : std::nullopt) return *color;
            return QApplication::palette().color(
                mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                QPalette::WindowText);
        },
        installed ? themeIconName_ : QString())));
}

void QtStatusItem::setThemeIconName(QString name) {
    themeIconName_ = std::move(name);
    refreshIcon();
}

unsigned long QtStatusItem::trayWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QSystemTrayIconSys") && widget->testAttribute(Qt::WA_WState_Created))
            return widget->winId();
    return 0;
}

void QtStatusItem::setToolTip(const std::string& toolTip) {
    tray_->setToolTip(QString::fromStdString(toolTip));
}

void QtStatusItem::setMenu(std::shared_ptr<Menu> menu) {
    if (menu_) menu_->setChangeObserver(nullptr);
    menu_ = std::move(menu);
    shownRevision_ = 0;
    if (menu_) menu_->setChangeObserver([this] { scheduleSync(); });
    sync();
    // Shown once it has its picture and menu, so the tray never gets an empty icon.
    tray_->show();
}

void QtStatusItem::aboutToShow() {
    if (!menu_) return;
    menu_->menuWillOpen();
    sync();
    if (LinuxSystemLog::tracing()) {
        int commands = 0;
        for (const auto& item : menu_->items()) commands += item.representedObject ? 1 : 0;
        LinuxSystemLog::diagnostic(
            "Kestro: menu shown with " + std::to_string(menu_->items().size()) + " rows, " +
            std::to_string(commands) + " commands, the last \"" +
            (menu_->items().empty() ? std::string() : menu_->items().back().title) + "\"");
        std::string titles;
        for (const auto& item : menu_->items())
            if (!item.isSeparator) titles += (titles.empty() ? "" : " | ") + item.title;
        LinuxSystemLog::diagnostic("Kestro: menu rows: " + titles);
    }
}

void QtStatusItem::scheduleSync() {
    // A rebuild is many small changes; show the result once.
    if (syncScheduled_) return;
    syncScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        syncScheduled_ = false;
        sync();
    });
}

void QtStatusItem::sync() {
    if (!menu_) {
        qmenu_->clear();
        return;
    }
    if (shownRevision_ == menu_->revision() && shownRevision_ != 0) return;
    shownRevision_ = menu_->revision();
    qmenu_->clear();
    const auto& items = menu_->items();
    // The icons are shown at their own size, the widest setting the column.
    double iconWidth = 0;
    for (const MenuItem& item : items)
        if (item.image) iconWidth = std::max(iconWidth, item.image->size.width);
    menuStyle_->setIconWidth(static_cast<int>(std::ceil(iconWidth)));
    QPointer<QMenu> shownIn = qmenu_.get();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.isSeparator) {
            qmenu_->addSeparator();
            continue;
        }
        // The keys go after a tab: the menu draws them in its shortcut column, in Kestro's one
        // notation, and a panel that draws the menu from the item shows them in the row too.
        QString text = QString::fromStdString(item.title);
        if (!item.shortcutText.empty())
            text += QLatin1Char('\t') + QString::fromStdString(item.shortcutText);
        QAction* action = qmenu_->addAction(text);
        action->setEnabled(item.enabled);
        // The row's keys act while the menu is open (Ctrl+Q quits from the open menu, see
        // eventFilter). They are already in the row's text, so the menu handed to a panel does
        // not list them twice.
        if (const QKeySequence keys =
                QtKeyEquivalent::menuKeys(item.keyEquivalent, item.keyEquivalentModifierMask);
            !keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutVisibleInContextMenu(false);
        }
        if (item.image) {
            action->setIcon(QIcon(new QtImageIconEngine(
                item.image, [shownIn](QIcon::Mode mode) { return menuTextColor(shownIn, mode); })));
        }
        // After the menu has closed and outside the action's own signal: the app may rebuild
        // the menu, which deletes this action.
        const uint64_t revision = shownRevision_;
        connect(action, &QAction::triggered, this, [this, i, revision] {
            QTimer::singleShot(0, this, [this, i, revision] {
                if (menu_ && menu_->revision() == revision) menu_->performActionForItem(i);
            });
        });
    }
}

}  // namespace kestro
