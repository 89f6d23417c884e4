/*
 * Expands each About-box entry into a function that looks up its translation, with the English
 * text as fallback.
 */
#include "service/ZOKAAboutBoxLang.h"
#include "core/Lang.h"

namespace ZOKAAboutBoxLang {
#define RESTOLO_DEFINE_TEXT(name, english) \
    QString name() { return langText("ZOKAAboutBoxLang", #name, english); }
RESTOLO_ABOUTBOXLANG_ENTRIES(RESTOLO_DEFINE_TEXT)
#undef RESTOLO_DEFINE_TEXT
} // namespace ZOKAAboutBoxLang
