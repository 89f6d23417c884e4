// Stand-ins for the status menu, template store and menu handlers until they are built.
#include "core/App.h"

// Each of these menu builders returns at once without building anything, and each action handler
// below returns true without doing any other work, so callers get no menus or windows from them.
void App::CreateStatusMenu() {}
void App::CreateMainMenu() {}
void App::CreatePresetSubMenu() {}
void App::CreateUserTemplateMenu() {}
void App::CreateLogOffMenu() {}
void App::CreateRestartMenu() {}
void App::CreateShutDownMenu() {}
void App::CreateSleepMenu() {}
void App::CreateQuorlinTemplateDB() {}
bool App::_BearbeitenAboutZOKARestolo_Action() { return true; }
bool App::_BearbeitenSettings_Action() { return true; }
bool App::_HelpZOKAServiceCenter_Action() { return true; }
bool App::_HelpVisitourWebsite_Action() { return true; }
bool App::_HelpVisitHelpdesk_Action() { return true; }
bool App::_WindowShowRestolo_Action() { return true; }
bool App::_HelpCheckforUpdate_Action() { return true; }
