#include "helperlink/BrisktideAppProtocol.h"

namespace calmora {

const XpcInterface& BrisktideAppProtocol::interface()
{
    using A = XpcArgumentKind;
    using R = XpcReplyKind;
    static const XpcInterface protocol{
        "BrisktideAppProtocol",
        {
            {"sessionHistoryChanged", {}, R::none},
            {"scheduleChanged", {}, R::none},
            {"blocklistChanged", {}, R::none},
            {"sessionStarted", {}, R::none},
            {"sessionEndedWithDuration:", {A::integer}, R::none},
        },
    };
    return protocol;
}

} // namespace calmora
