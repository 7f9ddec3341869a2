#pragma once

#include "app/controls/NSClickableBox.h"
#include "records/SessionSchedule.h"

#include <memory>

namespace calmora {

// A clickable box of the home page that carries the schedule it shows.
class ScheduleItemBox : public NSClickableBox {
    Q_OBJECT
public:
    using NSClickableBox::NSClickableBox;

    std::shared_ptr<SessionSchedule> schedule;
};

} // namespace calmora
