#pragma once

#include <vector>

#include "values/AppCategory.h"
#include "values/Blocklist.h"
#include "values/WebsiteCategory.h"

namespace calmora {

// The blocklist editor's check marks. The editor shows fresh copies of both catalogues; `apply*`
// puts a blocklist's choices onto those copies when it opens, `collect*` rebuilds the blocklist
// from the marks when it saves. Names are matched exactly, the first match wins.

// Marks the editor categories and applications the blocklist blocks: a whole category marks the
// category and all its applications; otherwise each listed application marks the editor application
// of the same name. Unmatched entries are ignored and no mark is ever cleared.
void applyAppSelections(const Blocklist& blocklist, const std::vector<AppCategoryPtr>& editorCategories);

// Replaces the blocklist's application categories with one new category per editor category that has
// marked applications: those applications (the editor's objects, one per path), blocked whole when
// every application of the editor category is marked.
void collectAppSelections(Blocklist& blocklist, const std::vector<AppCategoryPtr>& editorCategories);

// Copies each blocklist website entry's `block` onto the editor entry of the same name.
void applyWebsiteSelections(const Blocklist& blocklist,
                            const std::vector<WebsiteCategoryPtr>& editorCategories,
                            const std::vector<WebsiteCategoryPtr>& editorWebsites);

// Replaces the blocklist's website categories and websites with the marked editor entries (the same
// objects); customWebsites is left alone.
void collectWebsiteSelections(Blocklist& blocklist, const std::vector<WebsiteCategoryPtr>& editorCategories,
                              const std::vector<WebsiteCategoryPtr>& editorWebsites);

} // namespace calmora
