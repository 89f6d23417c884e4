/*
 * Holds the provider and the opener that the application sets and windows call; until one is set,
 * adding does nothing and opening returns false.
 */
#include "platform/WindowMenuBar.h"

namespace WindowMenuBar {

namespace {
std::function<void(QWidget*)>& provider()
{
    // Made on first call, so it exists even when set during static initialization.
    static std::function<void(QWidget*)> installed;
    return installed;
}
std::function<bool(QWidget*, QAction*)>& opener()
{
    static std::function<bool(QWidget*, QAction*)> installed;
    return installed;
}
} // namespace

void setProvider(std::function<void(QWidget*)> function)
{
    provider() = std::move(function);
}

void addTo(QWidget* window)
{
    if (provider())
        provider()(window);
}

void setOpener(std::function<bool(QWidget*, QAction*)> function)
{
    opener() = std::move(function);
}

bool open(QWidget* bar, QAction* title)
{
    return opener() && opener()(bar, title);
}

} // namespace WindowMenuBar
