/*
 * Holds the one current AppState in a file-local pointer and builds the maker's addresses through
 * MakerAddress, each host with its own named override.
 */
#include "core/AppState.h"
#include "core/ZOKARestoloClass.h"
#include "platform/MakerAddress.h"
#include "platform/SqliteDb.h"

namespace {
AppState* g_state = nullptr;
} // namespace

AppState::AppState() = default;

// The pointer is cleared only while it still names this object, so a newer state made current in
// the meantime stays current; the countdown record is owned and deleted here.
AppState::~AppState()
{
    delete actualQuorlinItem;
    if (g_state == this)
        g_state = nullptr;
}

AppState* AppState::current()
{
    return g_state;
}

// No ownership passes: the caller keeps the object, and nullptr is accepted and makes current()
// return nullptr.
void AppState::setCurrent(AppState* state)
{
    g_state = state;
}

QString AppState::updateFeedAddress()
{
    // What is downloaded here may be run: HTTPS, plain http only to this computer.
    return MakerAddress::secureBase("RESTOLO_UPDATE_HOST", "updates.zoka-software.com").toString()
        + QStringLiteral("/ZOKARestoloUpdates.xml");
}

QString AppState::websiteAddress()
{
    return MakerAddress::base("RESTOLO_WEBSITE_HOST", "http://www.zoka-software.com").toString();
}

QString AppState::helpdeskAddress()
{
    return MakerAddress::base("RESTOLO_HELPDESK_HOST", "http://helpdesk.zoka-software.com").toString();
}
