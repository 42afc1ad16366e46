#pragma once

#include <QTabWidget>

#include <memory>

#include "settings_window/SettingsTabView.h"

namespace kestro {

class View;

// The settings window's content: a tab container at its fixed size whose one tab holds the
// settings page, centred at the page's own fixed size. The selected tab is the shared tab state's,
// both ways.
class QtSettingsTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit QtSettingsTabs(std::shared_ptr<SettingsTabView> view, QWidget* parent = nullptr);
    ~QtSettingsTabs() override;

    // A container for a SettingsTabView; null for any other view.
    static QWidget* render(const std::shared_ptr<View>& view);

private:
    std::shared_ptr<SettingsTabView> view_;
    SettingsTabState::Token token_ = 0;
};

}  // namespace kestro
