/*
 * Writes the error's text to standard output and flushes it at once.
 */
#include "app/threads/RunThen.h"

#include <iostream>

namespace calmora::app::detail {

void reportEscapedException(const std::exception& error)
{
    std::cout << "Background work failed: " << error.what() << std::endl;
}

} // namespace calmora::app::detail
