// Stand-in for the notification service until notifications are built.
#include "core/App.h"

void App::initGrowlFrameWork()
{
    isGrowlInstalled = false;
}
