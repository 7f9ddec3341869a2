/*
 * Keeps one maker function per identifier and runs it anew for each page asked for.
 */
#include "app/navigation/PageFactory.h"

#include "app/navigation/EmptyViewController.h"

namespace calmora {

PageFactory::PageFactory()
{
    add(QStringLiteral("Empty"), [] { return std::make_unique<EmptyViewController>(); });
}

void PageFactory::add(const QString& identifier, Maker maker)
{
    m_makers[identifier] = std::move(maker);
}

bool PageFactory::contains(const QString& identifier) const
{
    return m_makers.count(identifier) > 0;
}

std::unique_ptr<NSNavigationController> PageFactory::make(const QString& identifier) const
{
    const auto found = m_makers.find(identifier);
    // An empty maker counts as unknown here, though contains() reports it, because calling an
    // empty std::function throws.
    if (found == m_makers.end() || !found->second)
        return nullptr;
    return found->second();
}

} // namespace calmora
