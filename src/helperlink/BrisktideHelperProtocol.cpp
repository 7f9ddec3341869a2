/*
 * Lists the wire form of the helper's protocol in one table, which the exporting side returns as
 * its interface and the remote side searches by selector before it sends.
 */
#include "helperlink/BrisktideHelperProtocol.h"

namespace calmora {

const LinkInterface& BrisktideHelperProtocol::interface()
{
    using A = LinkArgumentKind;
    using R = LinkReplyKind;
    // Built once, at the first call, and shared by reference afterwards. A reply is not counted as
    // an argument: "reloadUserWithUserId:reply:" has two colons but one argument kind.
    static const LinkInterface protocol{
        "BrisktideHelperProtocol",
        {
            {"queryVersionWith:", {}, R::text},
            {"setAppEndpoint:", {A::endpoint}, R::none},
            {"queryConfigWith:", {}, R::dictionary},
            {"setConfig:", {A::dictionary}, R::none},
            {"exitHelper", {}, R::none},
            {"initializeWithBundlePath:", {A::text}, R::none},
            {"reloadUserWithUserId:reply:", {A::text}, R::text},
            {"synchronizeNow", {}, R::none},
            {"executeSessionWithSessionJson:with:", {A::text}, R::text},
            {"queryActiveSessionWithReply:", {}, R::text},
            {"stopCurrentSessionWithReply:", {}, R::text},
            {"reloadSessionScheduleWithUserId:reply:", {A::text}, R::text},
            {"reloadBlocklistWithUuid:", {A::text}, R::none},
            {"debugNotification", {}, R::none},
        },
    };
    return protocol;
}

} // namespace calmora
