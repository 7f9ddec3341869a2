#include "app/shell/BtWindowController.h"

#include "records/BtConfig.h"

#include <filesystem>

namespace calmora {

BtWindowController::BtWindowController(std::function<void()> helperCheck, QWidget* parent)
    : QMainWindow(parent), m_helperCheck(std::move(helperCheck))
{
    windowWillLoad();
}

BtWindowController* BtWindowController::ofWindow(QWidget* window)
{
    // A sheet or popup of the main window leads to it through its parents.
    for (auto* widget = window; widget; widget = widget->parentWidget()) {
        if (auto* controller = qobject_cast<BtWindowController*>(widget))
            return controller;
    }
    return nullptr;
}

void BtWindowController::windowWillLoad()
{
    BtConfig::secureBaseFolder();
    const std::filesystem::path logFolder = BtConfig::appSupportDirectory() + "/log";
    std::error_code error;
    if (!std::filesystem::exists(logFolder, error))
        BtConfig::createFolder(logFolder,
                               error); // a failure leaves the log folder out; nothing else needs it
    if (m_helperCheck)
        m_helperCheck();
}

} // namespace calmora
