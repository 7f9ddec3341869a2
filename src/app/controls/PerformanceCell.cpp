/*
 * Announces a layout value only when it really changes, so a listener that sets the same value
 * again starts no loop.
 */
#include "app/controls/PerformanceCell.h"

namespace calmora {

void LayoutConstraint::setConstant(double constant)
{
    if (constant == m_constant)
        return;
    m_constant = constant;
    emit constantChanged(constant);
}

PerformanceCell::PerformanceCell(QWidget* parent) : QWidget(parent) {}

} // namespace calmora
