/*
 * Registers one DesktopOpener handler per scheme and clears them in the destructor. Each handler
 * either reports failure or records the URL through open() and reports success.
 */
#include "support/UrlCatcher.h"

#include "platform/DesktopOpener.h"

UrlCatcher::UrlCatcher()
    : UrlCatcher(QStringList{QStringLiteral("http")})
{
}

UrlCatcher::UrlCatcher(const QStringList& schemes, bool refuse)
    : m_schemes(schemes)
{
    for (const QString& scheme : m_schemes)
        DesktopOpener::setHandler(scheme, [this, refuse](const QUrl& url) {
            if (refuse)
                return false;
            open(url);
            return true;
        });
}

UrlCatcher::~UrlCatcher()
{
    for (const QString& scheme : m_schemes)
        DesktopOpener::setHandler(scheme, {});
}
