// Message-catalogue lookup for the suite's translatable texts.
// _() looks a text up in the "tessu" domain; N_() only marks a text for extraction.
#pragma once

#include "tessu_config.h"

#include <libintl.h>
#include <locale.h>

#define _(msgid) dcgettext(PACKAGE, msgid, LC_MESSAGES)
#define N_(msgid) msgid
