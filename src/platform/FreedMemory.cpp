#include "platform/FreedMemory.h"

#include <malloc.h>

namespace calmora::platform {

void returnFreedMemory()
{
    malloc_trim(0);
}

void keepFreedMemoryReturnable()
{
    // The C library gives threads pools of their own (up to eight a processor). Trimming hands back
    // the free pages of every pool but the free end of a thread's pool, which is cut back only when a
    // free leaves more than the trim threshold there, and that threshold grows to 64 MiB once a buffer
    // of many MiB has been freed. After a synchronisation pass that read a reply of 31 MiB the helper
    // kept up to 60 MiB more than before it that way, under 100 KiB of it in use. With the one pool,
    // trimming hands back all that the pass freed (measured: nothing kept). Threads still take small
    // blocks from caches of their own, without the pool's lock.
    mallopt(M_ARENA_MAX, 1);
}

} // namespace calmora::platform
