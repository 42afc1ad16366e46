#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/StatusBar.h"

namespace kestro {

// Kestro's menu for GNOME Shell's top bar, which has no tray: the object /Menu (interface
// io.kestro.Menu) on Kestro's bus connection, read and driven by the button Kestro's Shell
// extension puts in the top bar.
//
//   Rows() -> s            the rows and the button's picture as JSON (see GnomeMenuRows)
//   AboutToShow() -> t     the menu opens: the rows are brought up to date; returns their serial
//   Activate(s id) -> b    the user chose the row with that id; false when the rows have changed
//                          since (the Shell shows the new ones) or the row does nothing
//   Changed(t serial)      the rows differ from the last ones published
//
// The serial moves only when what the rows show changes, so a menu that is open is not redrawn
// by a rebuild that left it as it was.
//
// Only GNOME Shell's own connection (the owner of org.gnome.Shell) is answered: the rows carry
// Kestro's commands, and Activate does what a click does. Any other caller gets AccessDenied.
class GnomeStatusItem : public QObject, public StatusItem, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.kestro.Menu")
public:
    static constexpr const char* kObjectPath = "/Menu";

    explicit GnomeStatusItem(QDBusConnection bus);
    ~GnomeStatusItem() override;

    bool hasButton() const override { return true; }
    void setImage(std::shared_ptr<Image> image) override;
    std::shared_ptr<Image> image() const override { return image_; }
    void setToolTip(const std::string& toolTip) override;
    void setMenu(std::shared_ptr<Menu> menu) override;

    // Whether /Menu could be exported on the bus.
    bool exported() const { return exported_; }

public slots:
    QString Rows();
    qulonglong AboutToShow();
    bool Activate(const QString& id);

signals:
    void Changed(qulonglong serial);

private:
    void scheduleSync();
    void sync();
    std::string encode(const std::shared_ptr<const Image>& image);
    // Whether the call being served comes from GNOME Shell; refuses it otherwise.
    bool fromShell();

    QDBusConnection bus_;
    bool exported_ = false;
    std::shared_ptr<Image> image_;
    std::string toolTip_;
    std::shared_ptr<Menu> menu_;
    bool syncScheduled_ = false;
    uint64_t serial_ = 0;
    std::string content_;
    std::string json_;
    // PNGs of the pictures drawn so far; a rebuild of the menu mostly shows the same ones.
    std::map<const Image*, std::pair<std::weak_ptr<const Image>, std::string>> icons_;
};

}  // namespace kestro
