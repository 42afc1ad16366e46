#pragma once

#include <memory>
#include <string>

#include "platform/Rect.h"
#include "platform/View.h"
#include "settings_window/SettingsTabState.h"
#include "settings_window/SettingsView.h"

namespace kestro {

// The whole content of the settings window: a tab container at a fixed size whose one tab holds
// a new settings page. The tab's label is looked up when the container is built.
class SettingsTabView : public View {
public:
    static constexpr Size size{520, 640};

    explicit SettingsTabView(SettingsTabState& tabs);

    SettingsTabState& tabs() const { return tabs_; }
    const std::shared_ptr<SettingsView>& page() const { return page_; }
    const std::string& tabLabel() const { return tabLabel_; }
    // The symbol beside the label: three horizontal sliders.
    static constexpr const char* tabSymbol = "slider.horizontal.3";
    // The user chose a tab.
    void select(int64_t tab) { tabs_.setTab(tab); }

private:
    SettingsTabState& tabs_;
    std::shared_ptr<SettingsView> page_;
    std::string tabLabel_;
};

}  // namespace kestro
