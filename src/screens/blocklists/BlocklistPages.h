#pragma once

namespace calmora {

class PageFactory;

// Makes the factory build the blocklist pages: "Blocklists" and "EditList".
void addBlocklistPages(PageFactory& factory);

} // namespace calmora
