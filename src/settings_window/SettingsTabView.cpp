/*
 * Builds a settings page and keeps a reference to the tab state, which must outlive the view.
 */
#include "settings_window/SettingsTabView.h"

#include "settings/L10n.h"

namespace kestro {

SettingsTabView::SettingsTabView(SettingsTabState& tabs)
    : tabs_(tabs),
      page_(std::make_shared<SettingsView>()),
      tabLabel_(L10n::text("settings.title")) {}

}  // namespace kestro
