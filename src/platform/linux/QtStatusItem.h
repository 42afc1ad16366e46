#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/StatusBar.h"

class QMenu;
class QSystemTrayIcon;

namespace kestro {

// The tray icon (XEmbed, or a StatusNotifierItem where a host is on the session bus, as Qt
// chooses) with the app's menu. The item has nothing but its menu, so a left click opens it as a
// right click does. The menu's rows are brought up to date just before it opens and shown again
// whenever the app changes them.
class QtStatusItem : public QObject, public StatusItem {
    Q_OBJECT
public:
    // `panelForeground` is the colour the tray host asks for, if any.
    explicit QtStatusItem(std::function<std::optional<QColor>()> panelForeground);
    ~QtStatusItem() override;

    bool hasButton() const override { return true; }
    void setImage(std::shared_ptr<Image> image) override;
    std::shared_ptr<Image> image() const override { return image_; }
    void setToolTip(const std::string& toolTip) override;
    void setMenu(std::shared_ptr<Menu> menu) override;

    // Paints the icon again, e.g. after the panel's colours changed.
    void refreshIcon();

    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    QMenu* qmenu() const { return qmenu_.get(); }

private:
    void aboutToShow();
    void sync();
    void scheduleSync();

    std::function<std::optional<QColor>()> panelForeground_;
    std::unique_ptr<QMenu> qmenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Menu> menu_;
    uint64_t shownRevision_ = 0;
    bool syncScheduled_ = false;
};

}  // namespace kestro
