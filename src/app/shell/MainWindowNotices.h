#pragma once

#include "helperlink/MainWindowPages.h"

#include <memory>

class QWidget;

namespace calmora {

// The main window as the helper's notices reach it: found anew for each notice, on the interface thread.
std::shared_ptr<MainWindowPages> makeMainWindowNotices();

} // namespace calmora
