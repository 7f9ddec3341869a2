// A program that does nothing until it is ended: a stand-in for a helper that runs and never listens,
// which costs the machine nothing while it runs.
#include <unistd.h>

int main()
{
    for (;;)
        ::pause();
}
