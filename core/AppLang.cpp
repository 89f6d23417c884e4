/*
 * Expands the entry list a second time to define each function declared in the header, each one
 * asking langText under the table name "AppLang".
 */
#include "core/AppLang.h"
#include "core/Lang.h"

namespace AppLang {
#define RESTOLO_DEFINE_TEXT(name, english) \
    QString name() { return langText("AppLang", #name, english); }
RESTOLO_APPLANG_ENTRIES(RESTOLO_DEFINE_TEXT)
#undef RESTOLO_DEFINE_TEXT
} // namespace AppLang
