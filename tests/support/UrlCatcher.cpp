#include "support/UrlCatcher.h"

#include <QDesktopServices>

UrlCatcher::UrlCatcher()
    : UrlCatcher(QStringList{QStringLiteral("http")})
{
}

UrlCatcher::UrlCatcher(const QStringList& schemes, bool refuse)
    : m_schemes(schemes)
{
    // A handler whose method does not exist: openUrl finds it, cannot call it, and answers false.
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, refuse ? "noSuchHandler" : "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}
