// A front-end file that breaks the rule on purpose: the check must refuse lines 6 to 10 and 12,
// and nothing else. Comments may speak Japanese: 「開く」, and name design numbers: 656.
#include "core/form_layout.h"

/* 保存 "保存" 526 */
const char16_t* open = u"開く";
const wchar_t mark = L'「';
const int width = 656; // 656 "終了"
const char* family = "IPAPGothic";
const char* ascii = "Command13 /* no comment // here"; const int height = 526;
const int small = 12, hex = 0x290, octal = 0656, longer = 457'0, real = 656.0;
const int row = 4'5'7;
