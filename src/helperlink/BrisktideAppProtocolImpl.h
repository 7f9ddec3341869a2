#pragma once

#include "helperlink/BrisktideAppProtocol.h"
#include "helperlink/MainWindowPages.h"

#include <memory>
#include <optional>
#include <ostream>

namespace calmora {

// Receives the helper's notices in the main program. Each method returns at once and does its work
// later on the main queue against the main window's view controller or the page on top.
class BrisktideAppProtocolImpl final : public BrisktideAppProtocol {
public:
    // `pages` may be empty (no window yet): every notice is then dropped after its prints.
    // `out` receives the prints (standard output in the program).
    explicit BrisktideAppProtocolImpl(std::shared_ptr<MainWindowPages> pages, std::ostream* out = nullptr);

    void sessionHistoryChanged() override;
    void scheduleChanged() override;
    void blocklistChanged() override;
    void sessionStarted() override;
    void sessionEndedWithDuration(std::int64_t duration) override;

private:
    // Runs `action` on the main queue once the view controller is found (and, when given, the top
    // page is of that class); otherwise the notice is dropped.
    void onMainQueue(std::optional<MainWindowPages::Page> requiredTopPage, void (MainWindowPages::*action)());

    std::shared_ptr<MainWindowPages> m_pages;
    std::ostream* m_out;
};

} // namespace calmora
