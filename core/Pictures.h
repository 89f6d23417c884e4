#pragma once
#include <functional>

class Picture;
class QIcon;
class QString;

// An icon made by the given function the first time it is drawn or measured: pictures that only a
// window or an open menu needs are not read while the program starts.
QIcon deferred_icon(std::function<QIcon()> make);

// The program's own icon, the one its menu entry names: from the desktop's icon theme when installed
// there, otherwise from the resources folder, at every size drawn. Its files are read on first use.
QIcon program_icon();
// The file of that icon at its largest size in the resources folder; "" when missing.
QString program_icon_file();

// The pictures loaded by name from the resources folder. Each is read on its first successful call and
// the same object is handed out from then on; while its file fails to load every call tries again and
// returns nullptr.
Picture* app_icon();
Picture* app_icon_hit();
Picture* app_icon_mask();
Picture* main_window();
Picture* main_window_mask();
Picture* close_button();
Picture* reload();
Picture* not_window();
Picture* not_window_mask();
Picture* general();
Picture* templates1();
Picture* updates();
Picture* logo_servicecenter();
Picture* bugreport();
Picture* feedback();
Picture* release_notes();
