/*
 * Opens application windows on Qt Widgets, fills them through a list of renderers, and runs alerts
 * as modal message boxes. A window's widget lives from construction until the user closes it; the
 * close queues release, which destroys the widget and gives memory back. The window object can
 * outlive its widget, so its public methods test the pointer first and then do nothing, or answer
 * empty or false.
 */
#include "platform/qt/QtUserInterface.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>

#include "platform/process/ResidentPages.h"
#include "platform/qt/QtTopLevelWindow.h"

namespace kestro {

QtAppWindow::QtAppWindow(Size contentSize, unsigned styleMask,
                         const std::vector<QtViewRenderer>* renderers,
                         const QtWindowActivator* activator)
    : renderers_(renderers), activator_(activator) {
    window_ = std::make_unique<QtTopLevelWindow>([this] {
        // Not inside the close itself, which Qt is still delivering to the widget. Should this
        // object go first, the widget goes with it and the guard stops the call.
        QPointer<QWidget> guard(window_.get());
        // The application is the timer's context, so destroying this object does not cancel the
        // queued call; only the guard does.
        QTimer::singleShot(0, qApp, [this, guard] {
            if (guard) release();
        });
    });
    // CustomizeWindowHint turns off Qt's default decorations, so a title bar or button is
    // requested only where its style bit is set.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (styleMask & kWindowTitled) flags |= Qt::WindowTitleHint;
    if (styleMask & kWindowClosable) flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if (styleMask & kWindowMiniaturizable) flags |= Qt::WindowMinimizeButtonHint;
    if (styleMask & kWindowResizable) flags |= Qt::WindowMaximizeButtonHint;
    window_->setWindowFlags(flags);
    window_->setObjectName(QStringLiteral("kestroWindow"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    const QSize size(static_cast<int>(contentSize.width), static_cast<int>(contentSize.height));
    window_->resize(size);
    if (!(styleMask & kWindowResizable)) {
        // Fixed at whatever its content asks for, never smaller than the requested area.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        window_->setMinimumSize(size);
    }
}

QtAppWindow::~QtAppWindow() = default;

// The widgets go before the view they were rendered from, and the trim comes after both, when
// their memory is already free. Nothing creates the widget again, so a closed window stays closed.
void QtAppWindow::release() {
    window_.reset();
    view_.reset();
    // Pictures drawn for the page, and the heap pages the widgets freed: glibc keeps those for
    // later unless asked to give them back.
    QPixmapCache::clear();
    malloc_trim(0);
    ResidentPages::releaseReadOnlyFilePages();
}

void QtAppWindow::setTitle(const std::string& title) {
    if (window_) window_->setWindowTitle(QString::fromStdString(title));
}

std::string QtAppWindow::title() const {
    return window_ ? window_->windowTitle().toStdString() : std::string();
}

void QtAppWindow::setContentView(std::shared_ptr<View> view) {
    if (!window_) return;
    auto* layout = window_->layout();
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // widget's deletion waits for the event loop, since the replacement may have been caused by
    // one of its own signals.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    view_ = std::move(view);
    if (!view_ || !renderers_) return;
    // Renderers answer null for a view they don't handle, so the first one to return a widget wins
    // and their order matters. If none does, the window stays empty.
    for (const auto& render : *renderers_) {
        if (QWidget* content = render(view_)) {
            layout->addWidget(content);
            break;
        }
    }
    window_->adjustSize();
}

void QtAppWindow::center() {
    if (!window_) return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The size has to be settled before the frame is measured. A 600 by 400 frame on an available
    // area of 1920 by 1040 at the origin then lands at 660, 320.
    window_->adjustSize();
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

void QtAppWindow::makeKeyAndOrderFront() {
    if (!window_) return;
    // A minimised window is brought back first: showing and raising alone leave it an icon.
    if (window_->windowState() & Qt::WindowMinimized)
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (activator_ && *activator_) (*activator_)(window_.get());
}

bool QtAppWindow::isVisible() const {
    return window_ && window_->isVisible();
}

// The window gets pointers to this object's renderers and activator, not copies: later changes to
// them reach existing windows, and this object must outlive those that still use them.
std::unique_ptr<AppWindow> QtUserInterface::createWindow(Size contentSize, unsigned styleMask) {
    return std::make_unique<QtAppWindow>(contentSize, styleMask, &renderers_, &activator_);
}

int QtUserInterface::runModal(const Alert& alert) {
    QMessageBox box;
    switch (alert.style) {
        case Alert::Style::informational:
            box.setIcon(QMessageBox::Information);
            break;
        case Alert::Style::warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Alert::Style::critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    box.setWindowTitle(QStringLiteral("Kestro"));
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    // Kept in the order of the alert's titles, because the box may arrange its buttons differently
    // on screen. The result is an index into this list: with three titles, clicking the second
    // returns 1.
    std::vector<QPushButton*> buttons;
    for (const auto& title : alert.buttons)
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    // An alert without titles still needs a button to dismiss it, and the first entry becomes the
    // default below.
    if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(buttons.front());
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return 0;
}

void QtUserInterface::activateIgnoringOtherApps() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->isWindowType() == false) continue;
        if (widget->windowFlags() & Qt::Popup) continue;
        widget->raise();
        widget->activateWindow();
    }
}

}  // namespace kestro
