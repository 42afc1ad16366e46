/*
 * Shows the app's windows and alerts with Qt widgets. A window starts as an empty frame; setting a
 * view asks the renderers in turn for a widget to fill it, and the window then adjusts its size to
 * that content. Alerts run in a nested event loop, and the caller gets the position of the chosen
 * button.
 */
#include "platform/linux/QtUserInterface.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kestro {

QtAppWindow::QtAppWindow(Size contentSize, unsigned styleMask,
                         const std::vector<QtViewRenderer>* renderers)
    : window_(std::make_unique<QWidget>()), renderers_(renderers) {
    // CustomizeWindowHint switches off the default title bar hints, so the window asks for just
    // the ones its style mask names.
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

void QtAppWindow::setTitle(const std::string& title) {
    window_->setWindowTitle(QString::fromStdString(title));
}

std::string QtAppWindow::title() const {
    return window_->windowTitle().toStdString();
}

void QtAppWindow::setContentView(std::shared_ptr<View> view) {
    auto* layout = window_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Taking the item out of the layout does not delete its widget. deleteLater lets a widget
        // that is in the middle of its own signal finish before it goes.
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    view_ = std::move(view);
    if (!view_ || !renderers_) return;
    // The first renderer that returns a widget wins, so the order of the list matters; when none
    // knows the view, the window stays empty.
    for (const auto& render : *renderers_) {
        if (QWidget* content = render(view_)) {
            layout->addWidget(content);
            break;
        }
    }
    window_->adjustSize();
}

void QtAppWindow::center() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The size must be settled before the frame is read, or the window would be centred for its
    // old size. A frame of 800x600 in an available area of 1920x1040 at 0,0 lands at 560,220.
    window_->adjustSize();
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

void QtAppWindow::makeKeyAndOrderFront() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool QtAppWindow::isVisible() const {
    return window_->isVisible();
}

std::unique_ptr<AppWindow> QtUserInterface::createWindow(Size contentSize, unsigned styleMask) {
    // The window keeps a pointer to the list, not a copy, so renderers added later also serve
    // windows made earlier, and the list must outlive them.
    return std::make_unique<QtAppWindow>(contentSize, styleMask, &renderers_);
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
    std::vector<QPushButton*> buttons;
    for (const auto& title : alert.buttons)
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(buttons.front());
    box.exec();
    // The result counts from 0 in the order of alert.buttons: the third title gives 2. No match
    // gives 0, as does the lone OK button.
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
