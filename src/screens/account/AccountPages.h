#pragma once

namespace calmora {

class PageFactory;

// Teaches the factory the account pages: "Tutorial", "Login", "Signup", "RecoverPassword",
// "HomeFirstTime" and the avatar chooser "UploadAvatar".
void addAccountPages(PageFactory& factory);

} // namespace calmora
