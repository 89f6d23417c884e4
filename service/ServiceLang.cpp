/*
 * Defines each service-center text function by expanding the entry list; each asks langText for
 * its translation.
 */
#include "service/ServiceLang.h"
#include "core/Lang.h"

namespace ServiceLang {
#define RESTOLO_DEFINE_TEXT(name, english) \
    QString name() { return langText("ServiceLang", #name, english); }
RESTOLO_SERVICELANG_ENTRIES(RESTOLO_DEFINE_TEXT)
#undef RESTOLO_DEFINE_TEXT
} // namespace ServiceLang
