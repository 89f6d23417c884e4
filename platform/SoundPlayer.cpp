#include "platform/SoundPlayer.h"

#include <canberra.h>

#include "platform/LibrarySymbols.h"

namespace SoundPlayer {

namespace {
std::function<int(const QString&)> g_testPlayer;

// libcanberra's entry points, resolved at the first sound: the library and its decoders stay out of
// memory for a run that plays none.
struct Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
    bool complete = false;
};

const Canberra& canberra()
{
    static const Canberra api = [] {
        Canberra c;
        // Kept loaded for the rest of the run; a missing library leaves the program silent.
        void* library = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return c;
        const auto resolve = [library](auto& slot, const char* name) { return resolveSymbol(library, slot, name); };
        c.complete = resolve(c.create, "ca_context_create") && resolve(c.changeProps, "ca_context_change_props")
            && resolve(c.play, "ca_context_play");
        return c;
    }();
    return api;
}

ca_context* context()
{
    static ca_context* shared = [] {
        const Canberra& api = canberra();
        ca_context* made = nullptr;
        if (!api.complete || api.create(&made) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        api.changeProps(made, CA_PROP_APPLICATION_NAME, "ZOKA Restolo", nullptr);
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
    return canberra().play(playing, 0, CA_PROP_MEDIA_FILENAME, path.constData(), CA_PROP_MEDIA_ROLE, "event",
                           nullptr);
}

void setPlayerForTesting(std::function<int(const QString&)> player)
{
    g_testPlayer = std::move(player);
}

} // namespace SoundPlayer
