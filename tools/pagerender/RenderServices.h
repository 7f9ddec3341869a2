#pragma once

// The main window's services for a render tool: nothing printed, nothing sent to a helper, so that a
// picture never depends on a helper running on the machine.

#include "app/shell/AppServices.h"

#include <string>

namespace calmora::render {

inline AppServices quietServices()
{
    AppServices services;
    services.print = [](const std::string&) {
    };
    services.sendToHelper = [](const AppServices::HelperRequest&) {
    };
    return services;
}

} // namespace calmora::render
