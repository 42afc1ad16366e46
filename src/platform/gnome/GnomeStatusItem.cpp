/*
 * Publishes a menu, its button picture and tooltip as JSON on the session's bus and carries out
 * the row chosen there. Setters and the menu's change observer lead to sync, which renders the
 * rows, compares them with the last published ones and, on a difference, raises the serial and
 * emits Changed. The slots first check the caller through fromShell, then call sync themselves, so
 * that their answer never lags behind a change still waiting in the timer. The serial ties a
 * chosen row to the rows it was read from.
 */
#include "platform/gnome/GnomeStatusItem.h"

#include <QBuffer>
#include <QColor>
#include <QDBusMessage>
#include <QImage>
#include <QTimer>

#include "platform/gnome/GnomeMenuRows.h"
#include "platform/process/LinuxSystemLog.h"
#include "platform/qt/BusPeer.h"
#include "platform/qt/QtImageIconEngine.h"

namespace kestro {

namespace {

// Pictures go out at twice their size in points: sharp on a doubled display, scaled down on a
// plain one.
constexpr double kIconScale = 2;
constexpr const char* kShellService = "org.gnome.Shell";

}  // namespace

GnomeStatusItem::GnomeStatusItem(QDBusConnection bus) : bus_(std::move(bus)) {
    // On a dead connection registration is not even tried. Only slots and signals are exported, so
    // a new public slot becomes callable over the bus and needs its own fromShell check.
    exported_ = bus_.isConnected() && bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                                                          QDBusConnection::ExportAllSlots |
                                                              QDBusConnection::ExportAllSignals);
    if (!exported_)
        LinuxSystemLog::diagnostic("Kestro: could not export the top bar's menu on the bus");
}

GnomeStatusItem::~GnomeStatusItem() {
    // The observer holds a plain pointer to this item, and others may keep the menu alive longer.
    if (menu_) menu_->setChangeObserver(nullptr);
    if (exported_) bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

void GnomeStatusItem::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    scheduleSync();
}

void GnomeStatusItem::setToolTip(const std::string& toolTip) {
    toolTip_ = toolTip;
    scheduleSync();
}

void GnomeStatusItem::setMenu(std::shared_ptr<Menu> menu) {
    // The old menu must lose its observer before it is let go, or its later changes would still
    // publish here.
    if (menu_) menu_->setChangeObserver(nullptr);
    menu_ = std::move(menu);
    if (menu_) menu_->setChangeObserver([this] { scheduleSync(); });
    // Published at once, not through the timer, so the serial already stands for the new menu on
    // return.
    sync();
}

bool GnomeStatusItem::fromShell() {
    // Kestro's own calls (none over the bus) need no check.
    if (!calledFromDBus()) return true;
    const QString sender = message().service();
    if (BusPeer::owns(bus_, sender, QString::fromLatin1(kShellService))) return true;
    const auto peer = BusPeer::of(bus_, sender);
    LinuxSystemLog::diagnostic("Kestro: refused a call of the top bar's menu from " +
                               (peer ? peer->describe() : sender.toStdString()) +
                               ", which is not GNOME Shell");
    // The error takes the place of the slot's return value, so the caller never sees the empty
    // string, 0 or false.
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("io.kestro.Menu answers GNOME Shell alone"));
    return false;
}

QString GnomeStatusItem::Rows() {
    if (!fromShell()) return {};
    sync();
    return QString::fromStdString(json_);
}

qulonglong GnomeStatusItem::AboutToShow() {
    if (!fromShell()) return 0;
    // This may change the items, so it has to come before sync for the returned serial to cover
    // them.
    if (menu_) menu_->menuWillOpen();
    sync();
    return serial_;
}

bool GnomeStatusItem::Activate(const QString& id) {
    if (!fromShell()) return false;
    // Rows changed a moment ago and not yet published still count as changed.
    sync();
    const auto row = GnomeMenuRows::parseId(id.toStdString());
    // With serial_ at 8, an id made from serial 7 is refused even if its index still exists. The
    // tests run left to right: menu and row must be known before either is dereferenced.
    if (!menu_ || !row || row->serial != serial_ || row->index >= menu_->items().size()) {
        LinuxSystemLog::diagnostic("Kestro: the top bar chose row " + id.toStdString() +
                                   ", which is not shown any more");
        return false;
    }
    const MenuItem& item = menu_->items()[row->index];
    if (item.isSeparator || !item.enabled || !item.action) return false;
    if (LinuxSystemLog::tracing())
        LinuxSystemLog::diagnostic("Kestro: top bar row chosen: " + item.title);
    // After the D-Bus reply: the action may rebuild the menu or open a window.
    const std::size_t index = row->index;
    const uint64_t serial = serial_;
    // The serial is compared again because rows may be republished before the timer fires, and the
    // index could then mean another item. Destroying this item cancels the call.
    QTimer::singleShot(0, this, [this, index, serial] {
        if (menu_ && serial == serial_) menu_->performActionForItem(index);
    });
    return true;
}

void GnomeStatusItem::scheduleSync() {
    // A rebuild is many small changes; publish the result once.
    if (syncScheduled_) return;
    syncScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        syncScheduled_ = false;
        sync();
    });
}

void GnomeStatusItem::sync() {
    static const std::vector<MenuItem> kNone;
    const auto& items = menu_ ? menu_->items() : kNone;
    const GnomeMenuRows::Button button{image_, toolTip_};
    const auto encoder = [this](const std::shared_ptr<const Image>& image) {
        return encode(image);
    };
    // Rendered with serial 0 on each pass, so two texts differ only when what they show differs.
    // The serial test makes the first pass publish even if nothing was set.
    std::string content = GnomeMenuRows::toJson(items, 0, button, encoder);
    if (content == content_ && serial_ != 0) return;
    content_ = std::move(content);
    ++serial_;
    json_ = GnomeMenuRows::toJson(items, serial_, button, encoder);
    for (auto it = icons_.begin(); it != icons_.end();)
        it = it->second.first.expired() ? icons_.erase(it) : std::next(it);
    // Emitted last: content, serial and JSON already agree when a receiver reacts.
    emit Changed(serial_);
}

std::string GnomeStatusItem::encode(const std::shared_ptr<const Image>& image) {
    // The key is a bare address, which a new image can reuse after the old one is freed. Comparing
    // the locked pointer keeps the old picture from being served for it.
    auto cached = icons_.find(image.get());
    if (cached != icons_.end() && cached->second.first.lock() == image)
        return cached->second.second;
    // A 16 by 16 point image becomes 32 by 32 pixels. Fractions are cut, so a side of 0.4 points
    // gives 0 and no picture at all.
    const QSize pixels(static_cast<int>(image->size.width * kIconScale),
                       static_cast<int>(image->size.height * kIconScale));
    if (pixels.isEmpty()) return {};
    const QImage picture = QtImageIconEngine::render(*image, pixels, Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return {};
    std::string out = png.toBase64().toStdString();
    icons_[image.get()] = {image, out};
    return out;
}

}  // namespace kestro
