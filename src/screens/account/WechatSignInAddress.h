#pragma once

#include "network/ServiceSettings.h"

#include <QUrl>

#include <optional>
#include <string>

namespace calmora {

// The WeChat QR sign-in page's address: the open platform's "/connect/qrconnect" with this application's
// id, the web API's callback "/user/login/wechat/callback" as the redirect, and `state`, the random value
// of the sign-in the program now waits for. Nothing when the settings give no https address or no id.
std::optional<QUrl> wechatSignInAddress(const ServiceSettings& settings, const std::string& state);

} // namespace calmora
