#pragma once

#include "helperlink/LinkInterface.h"

#include <cstdint>

namespace calmora {

// The helper's notices to the main program; none has a reply. Methods in declaration order.
class BrisktideAppProtocol {
public:
    virtual ~BrisktideAppProtocol() = default;

    virtual void sessionHistoryChanged() = 0;                         // sessionHistoryChanged
    virtual void scheduleChanged() = 0;                               // scheduleChanged
    virtual void blocklistChanged() = 0;                              // blocklistChanged
    virtual void sessionStarted() = 0;                                // sessionStarted
    virtual void sessionEndedWithDuration(std::int64_t duration) = 0; // sessionEndedWithDuration:

    static const LinkInterface& interface();
};

} // namespace calmora
