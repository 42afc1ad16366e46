/*
 * Shows the settings page in a fixed-size tab widget and keeps the selected tab in step with the
 * shared tab state. The constructor builds the tab, applies the stored selection, and only then
 * links the two directions: the user's change goes out through the view's select, and the state's
 * change comes in through an observer that lasts until the destructor.
 */
#include "platform/qt/QtSettingsTabs.h"

#include <QGridLayout>
#include <QIcon>

#include <utility>

#include "platform/SymbolImages.h"
#include "platform/qt/QtImageIconEngine.h"
#include "platform/qt/QtSettingsPage.h"

namespace kestro {

QtSettingsTabs::QtSettingsTabs(std::shared_ptr<SettingsTabView> view, QWidget* parent)
    : QTabWidget(parent), view_(std::move(view)) {
    setObjectName(QStringLiteral("settingsTabs"));
    // No frame around the tab's content: the page's own margin already sets it off.
    setDocumentMode(true);
    setFixedSize(static_cast<int>(SettingsTabView::size.width),
                 static_cast<int>(SettingsTabView::size.height));

    auto* holder = new QWidget(this);
    auto* centre = new QGridLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new QtSettingsPage(view_->page(), holder), 0, 0, Qt::AlignCenter);

    std::shared_ptr<Image> symbol = SymbolImages::named(SettingsTabView::tabSymbol, "");
    QIcon icon;
    if (symbol) {
        symbol->isTemplate = true;
        // The colour is read from the palette when the engine asks for it, not fixed here. Without
        // a symbol the tab has its label alone.
        icon = QIcon(new QtImageIconEngine(symbol, [this](QIcon::Mode mode) {
            return palette().color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                   QPalette::WindowText);
        }));
    }
    addTab(holder, icon, QString::fromStdString(view_->tabLabel()));
    const auto selected = view_->tabs().tab();
    if (selected >= 0 && selected < count()) setCurrentIndex(static_cast<int>(selected));

    // Each direction acts only when the two sides differ, which stops a change from echoing back.
    // Qt reports -1 when no tab is current; that is not passed on.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index != view_->tabs().tab()) view_->select(index);
    });
    token_ = view_->tabs().addObserver([this](int64_t tab) {
        if (tab >= 0 && tab < count() && tab != currentIndex())
            setCurrentIndex(static_cast<int>(tab));
    });
}

QtSettingsTabs::~QtSettingsTabs() {
    // The observer captures this widget, and the shared state may outlive it.
    view_->tabs().removeObserver(token_);
}

QWidget* QtSettingsTabs::render(const std::shared_ptr<View>& view) {
    auto tabs = std::dynamic_pointer_cast<SettingsTabView>(view);
    return tabs ? new QtSettingsTabs(std::move(tabs)) : nullptr;
}

}  // namespace kestro
