#pragma once

#include "helperlink/BrisktideHelperProtocol.h"
#include "helperlink/LinkExportedObject.h"

#include <memory>

namespace calmora {

// Serves an object of the helper's protocol on a listener's connection: turns each checked message
// into the call of its method.
class BrisktideHelperExport final : public LinkExportedObject {
public:
    explicit BrisktideHelperExport(std::shared_ptr<BrisktideHelperProtocol> object);

    const LinkInterface& exportedInterface() const override;
    void invoke(const LinkMessage& message, const ReplyFunction& reply) override;

private:
    std::shared_ptr<BrisktideHelperProtocol> m_object;
};

} // namespace calmora
