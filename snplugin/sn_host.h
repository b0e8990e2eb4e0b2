/* The planetarium's plug-in interface as Lumisk uses it: the entry point the host calls, the
 * host functions the plug-in calls (resolved in the host process when the library is loaded;
 * sn_GetFOVIndicators alone is optional and looked up by name), a small seam for the desktop
 * services the plug-in needs (message boxes, windows, menus, tick count, UTC clock), and the
 * byte offsets of the host's records.
 *
 * Records are plain byte buffers. Read and write them with memcpy at the offsets below, never
 * through a struct: several fields sit at offsets no C layout would give them. Text in records
 * and in host calls is 8-bit Windows-1252; a "length-prefixed string" is a length byte followed
 * by that many bytes of text and a zero byte. Angles are radians, times Julian dates (UTC). */
#ifndef KORVO_SNPLUGIN_SN_HOST_H
#define KORVO_SNPLUGIN_SN_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The plug-in's entry point ---------------------------------------------------------- */

/* `param` points to the record of the operation `code`; 0 = done, -1 = a failure was
 * reported. */
typedef int16_t (*sn_DoOperationFn)(int16_t code, void* param);
int16_t DoOperation(int16_t code, void* param);

enum {
  SN_OP_LOAD = 0,
  SN_OP_UNLOAD = 1,
  SN_OP_SETUP = 4,
  SN_OP_ABOUT = 7,
  SN_OP_IDLE = 8,
  SN_OP_DRAW = 10,
  SN_OP_SELECTION = 13,
  SN_OP_CONTEXT_MENU = 14,
  SN_OP_MENU_COMMAND = 15,
  SN_OP_TIME_CHANGED = 34,
  SN_OP_SELECTION_2 = 37,
  SN_OP_MOUSE = 41
};

/* The plug-in's menu commands. */
enum { SN_CMD_ADD_OBJECT = 12400, SN_CMD_ADD_VIEW_CENTRE = 12401 };

/* ---- Record offsets --------------------------------------------------------------------- */

/* Description record, filled on load. */
enum {
  SN_DESC_SIZE = 1024,
  SN_DESC_VERSION = 0,        /* int32 */
  SN_DESC_FLAGS = 4,          /* bytes 4 to 8 */
  SN_DESC_RESERVED_12 = 12,   /* int32 */
  SN_DESC_RESERVED_16 = 16,   /* byte */
  SN_DESC_IDLE_INTERVAL = 28, /* int32 */
  SN_DESC_RESERVED_32 = 32,   /* byte */
  SN_DESC_RESERVED_34 = 34,   /* byte */
  SN_DESC_NAME = 290,         /* length-prefixed string */
  SN_DESC_RESERVED_546 = 546, /* byte */
  SN_DESC_RESERVED_802 = 802  /* byte */
};

/* Object record: the object under the mouse. */
enum {
  SN_OBJ_SIZE = 1104,
  SN_OBJ_LABEL = 0,       /* length-prefixed string */
  SN_OBJ_KIND_TEXT = 258, /* length-prefixed string */
  SN_OBJ_ALTITUDE = 528,  /* double, radians */
  SN_OBJ_LONGITUDE = 536, /* double, radians: first spherical coordinate */
  SN_OBJ_LATITUDE = 544,  /* double, radians: second spherical coordinate */
  SN_OBJ_NAME = 824       /* length-prefixed string */
};
/* Room for each length-prefixed string of the object record, length byte included. */
enum { SN_OBJ_LABEL_ROOM = 258, SN_OBJ_KIND_TEXT_ROOM = 270, SN_OBJ_NAME_ROOM = 280 };

/* Context-menu record (operation 14). */
enum { SN_MENU_OBJECT = 0, SN_MENU_HANDLE = 1108, SN_MENU_SIZE = 1116 };

/* Menu-command record (operation 15): the object record sits at 8, not 0. */
enum { SN_CMD_HANDLED = 0, SN_CMD_OBJECT = 8, SN_CMD_COMMAND = 1116, SN_CMD_SIZE = 1120 };

/* Idle record (operation 8). */
enum { SN_IDLE_FIELD_A = 4, SN_IDLE_FIELD_B = 8, SN_IDLE_SIZE = 12 };

/* Time-changed record (operation 34): the displayed time. */
enum { SN_TIME_JD = 0, SN_TIME_SIZE = 8 };

/* Mouse record (operation 41). */
enum {
  SN_MOUSE_HANDLED = 0,      /* byte */
  SN_MOUSE_MESSAGE = 12,     /* int32; 522 is the wheel */
  SN_MOUSE_KEYS = 16,        /* int16: 4 Shift, 8 Ctrl, 16 middle button */
  SN_MOUSE_WHEEL_DELTA = 18, /* int16, 120 per notch */
  SN_MOUSE_SIZE = 20
};
enum { SN_MSG_MOUSEWHEEL = 522 };

/* Field-of-view indicator entries returned by sn_GetFOVIndicators. */
enum {
  SN_FOV_ENTRY_SIZE = 40,
  SN_FOV_KIND = 0,   /* int16; 5 is a rotatable frame */
  SN_FOV_ANGLE = 24, /* double, radians */
  SN_FOV_SHOWN = 36, /* byte */
  SN_FOV_VALUE = 38  /* int16 */
};
enum { SN_FOV_MAX_ENTRIES = 64 };

/* ---- Host functions --------------------------------------------------------------------- */

/* Each returns 0 when it succeeded unless said otherwise. */
int16_t sn_GetViewerLocationInfo(double* latitude, double* longitude, double* elevationM);
/* Copies the setting's 8-bit text (zero-terminated, at most size - 1 bytes). */
int16_t sn_GetWindowSetting(const char* key, char* value, int32_t size);
int16_t sn_GetTimeZoneSeconds(int32_t* seconds, int16_t* daylight);
void sn_SphericalToXYZ(double longitude, double latitude, double radius, double xyz[3]);
void sn_CoordinateConversion(int16_t fromSystem, int16_t toSystem, const double in[3],
                             double out[3]);
void sn_XYZToSpherical(const double xyz[3], double* longitude, double* latitude, double* radius);
int16_t sn_GetWindowCentreCoords(int16_t system, double xyz[3]);
void sn_SetCurrentTime(double jd);
void sn_SetTimeFlowState(int32_t state);
void sn_DrawString(double x, double y, const char* text, double alignX, double alignY, double angle,
                   int16_t size, int32_t style, const char* font, double spacing);
/* Civil date and time (UTC, seconds with fraction) to a Julian date. */
double sn_Civil2JulianTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           double second);
/* Optional. Fills up to `capacity` entries of SN_FOV_ENTRY_SIZE bytes; returns how many, or a
 * negative number when it failed. */
typedef int32_t (*sn_GetFOVIndicatorsFn)(uint8_t* entries, int32_t capacity);

/* ---- Desktop seam ----------------------------------------------------------------------- */

/* Message-box flags. */
enum {
  LUMISK_MB_ICON_INFORMATION = 0x40,
  LUMISK_MB_ICON_ERROR = 0x10,
  LUMISK_MB_FOREGROUND = 0x10000
};
/* Menu-item flags. */
enum { LUMISK_MF_DISABLED = 0x3 };

/* `owner` is a window of the host or null; the texts are 8-bit. */
void lumisk_MessageBox(void* owner, const char* text, const char* caption, uint32_t flags);
/* The host's active window, or null when it has none. */
void* lumisk_GetActiveWindow(void);
void lumisk_BringToFront(void* window);
/* Inserts an item before position `position` (0: at the top). */
void lumisk_InsertMenuItem(void* menu, int32_t position, uint32_t flags, int32_t command,
                           const char* text);
/* Milliseconds since an arbitrary start; wraps. */
uint32_t lumisk_GetTickCount(void);
/* The system clock in UTC: year, month, day, hour, minute, second, millisecond. */
void lumisk_GetSystemTimeUtc(int32_t parts[7]);

#ifdef __cplusplus
}
#endif

#endif
