#include "platform/SoundPlayer.h"

#include <canberra.h>

namespace SoundPlayer {

namespace {
std::function<int(const QString&)> g_testPlayer;

ca_context* context()
{
    static ca_context* shared = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "ZOKA Restolo", nullptr);
        return made;
    }();
    return shared;
}
} // namespace

int play(const QString& filePath)
{
    if (g_testPlayer)
        return g_testPlayer(filePath);
    ca_context* playing = context();
    if (!playing)
        return CA_ERROR_NOTAVAILABLE;
    const QByteArray path = filePath.toLocal8Bit();
    return ca_context_play(playing, 0, CA_PROP_MEDIA_FILENAME, path.constData(), CA_PROP_MEDIA_ROLE, "event",
                           nullptr);
}

void setPlayerForTesting(std::function<int(const QString&)> player)
{
    g_testPlayer = std::move(player);
}

} // namespace SoundPlayer
