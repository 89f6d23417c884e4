#include "platform/WindowMenuBar.h"

namespace WindowMenuBar {

namespace {
std::function<void(QWidget*)>& provider()
{
    static std::function<void(QWidget*)> installed;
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

} // namespace WindowMenuBar
