#include "block/BlockExecutor.h"

namespace calmora {

BlockExecutor::BlockExecutor(BlockSessionPtr session) : session(std::move(session)) {}

} // namespace calmora
