#pragma once

#include "helperlink/BrisktideAppProtocol.h"
#include "helperlink/LinkExportedObject.h"

#include <memory>

namespace calmora {

// Serves an object of the main program's notice protocol on a listener's connection.
class BrisktideAppExport final : public LinkExportedObject {
public:
    explicit BrisktideAppExport(std::shared_ptr<BrisktideAppProtocol> object);

    const LinkInterface& exportedInterface() const override;
    void invoke(const LinkMessage& message, const ReplyFunction& reply) override;

private:
    std::shared_ptr<BrisktideAppProtocol> m_object;
};

} // namespace calmora
