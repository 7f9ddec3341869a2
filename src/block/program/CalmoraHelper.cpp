#include "block/HelperMain.h"

int main()
{
    return calmora::helperMain();
}
