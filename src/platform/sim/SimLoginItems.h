#pragma once

#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace kestro {

// A login-item service whose state a test sets; it can be made to fail.
class SimLoginItems : public LoginItems {
public:
    bool supported() const override { return isSupported; }
    std::optional<LoginItemError> registerApp() override;
    std::optional<LoginItemError> unregisterApp() override;
    bool isEnabled() const override { return enabled; }

    bool isSupported = true;
    bool enabled = false;
    // When set, register and unregister fail with this and leave `enabled` alone.
    std::optional<LoginItemError> failure;
    int registerCount = 0;
    int unregisterCount = 0;
};

}  // namespace kestro
