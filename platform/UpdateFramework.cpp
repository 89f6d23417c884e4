/*
 * Reports the update framework as never loadable, whatever folder is given.
 */
#include "platform/UpdateFramework.h"

bool SUUpdater::LoadFramework(const QString& /*folder*/)
{
    return false;
}
