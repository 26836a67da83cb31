// Resource numbers of the server module: its string table and its registry
// scripts (the type library is resource TYPELIB 1).
#pragma once

#define IDS_PROJNAME 100
#define IDR_TAVRELIX 101
#define IDR_ENGINE 102
#define IDR_IMAGEINFO 103
