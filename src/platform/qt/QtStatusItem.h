#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/StatusBar.h"

class QMenu;
class QSystemTrayIcon;

namespace kestro {

class QtMenuStyle;

// The tray icon (XEmbed, or a StatusNotifierItem where a host is on the session bus, as Qt
// chooses) with the app's menu. The item has nothing but its menu, so a left click opens it as a
// right click does. The menu's rows are brought up to date just before it opens and shown again
// whenever the app changes them.
class QtStatusItem : public QObject, public StatusItem {
    Q_OBJECT
public:
    // The colour for the icon on the panel holding the window given, if the panel tells or shows
    // one; the palette's text colour otherwise.
    using PanelTint = std::function<std::optional<QColor>(unsigned long iconWindow)>;
    explicit QtStatusItem(PanelTint panelTint);
    ~QtStatusItem() override;

    bool hasButton() const override { return true; }
    void setImage(std::shared_ptr<Image> image) override;
    std::shared_ptr<Image> image() const override { return image_; }
    void setToolTip(const std::string& toolTip) override;
    void setMenu(std::shared_ptr<Menu> menu) override;

    // Paints the icon again, e.g. after the panel's colours changed.
    void refreshIcon();
    // The icon theme's name for the tray picture ("kestro-tray-symbolic"): offered to the panel
    // when the icon is installed, beside the picture itself.
    void setThemeIconName(QString name);

    QMenu* qmenu() const { return qmenu_.get(); }
    QSystemTrayIcon* tray() const { return tray_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aboutToShow();
    void sync();
    void scheduleSync();

    // The X window Qt embeds in the tray, once it exists.
    static unsigned long trayWindow();

    PanelTint panelTint_;
    // Outlives the menu that uses it.
    std::unique_ptr<QtMenuStyle> menuStyle_;
    std::unique_ptr<QMenu> qmenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::shared_ptr<Image> image_;
    QString themeIconName_;
    std::shared_ptr<Menu> menu_;
    uint64_t shownRevision_ = 0;
    bool syncScheduled_ = false;
};

}  // namespace kestro
