#pragma once

#include "app/navigation/NSNavigationController.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace calmora {

// Makes pages by their identifier ("Home", "Login", ...). Every make gives a new, independent page.
class PageFactory {
public:
    using Maker = std::function<std::unique_ptr<NSNavigationController>()>;

    // A factory that knows the placeholder page "Empty".
    PageFactory();

    // Adds or replaces the maker of an identifier.
    void add(const QString& identifier, Maker maker);
    bool contains(const QString& identifier) const;
    // A new page, or null for an identifier the factory does not know.
    std::unique_ptr<NSNavigationController> make(const QString& identifier) const;

private:
    std::map<QString, Maker> m_makers;
};

} // namespace calmora
