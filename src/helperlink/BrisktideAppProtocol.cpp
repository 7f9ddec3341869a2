/*
 * Describes the notices as one table of selector, argument kinds and reply kind.
 */
#include "helperlink/BrisktideAppProtocol.h"

namespace calmora {

const LinkInterface& BrisktideAppProtocol::interface()
{
    using A = LinkArgumentKind;
    using R = LinkReplyKind;
    // Built on the first call and shared afterwards. The selectors are repeated as text in
    // BrisktideAppExport and BrisktideAppRemote, so a rename has to touch all three.
    static const LinkInterface protocol{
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
