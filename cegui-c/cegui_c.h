#ifndef CEGUI_C_H
#define CEGUI_C_H

/*
 * A C interface over CEGUI 0.8: one GUI system per process, driven by plain C calls.
 *
 * Conventions that hold for every function below:
 *
 * - Texts passed in are zero-terminated UTF-8. A null text pointer counts as the empty text.
 *   Malformed UTF-8 is read with U+FFFD in place of each bad sequence. The library copies
 *   whatever it keeps; the caller's buffer need only live for the duration of the call.
 * - Handles (windows, fonts, list items, string objects) are opaque; the caller never frees
 *   one. A null handle, or one whose object the library has since destroyed, is harmless: the
 *   call does nothing and returns its "nothing" value (null, 0 or an empty text).
 * - No C++ exception ever leaves a function of this interface. A failure inside CEGUI (a
 *   missing file, an unknown property, a call before the system is started) makes the call do
 *   nothing and return its "nothing" value; the failure's text is kept and can be read with
 *   cegui_last_error().
 * - Calls made while no system is started do nothing; only the bootstraps, cegui_last_error and
 *   the reads of string objects work then.
 * - Callbacks of input events (such as "Clicked" or "KeyUp") and of the sheet change run only
 *   inside cegui_set_gui_sheet and the seven cegui_inject_* calls. A callback subscribed to an
 *   event that another call causes (such as "TextChanged" with cegui_window_set_text) runs
 *   inside that call. Callbacks run on the caller's thread, nested in the call, and may
 *   themselves call any function here.
 * - Window names: CEGUI 0.8 only keeps names unique among siblings, so a layout gives each
 *   window its full path as its own name (for example "MainMenu/Play"). Functions that take a
 *   window name look for a live window whose name is exactly that text, in the order the
 *   windows were created (the oldest first when two share a name).
 * - Byte results are 1 for true and 0 for false.
 *
 * Nothing here writes a file or prints: CEGUI's log goes nowhere and its exceptions are not
 * echoed to standard error.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CEGUI_C_API __attribute__((visibility("default")))
#else
#define CEGUI_C_API
#endif

typedef struct cegui_window cegui_window;
typedef struct cegui_font cegui_font;
typedef struct cegui_list_item cegui_list_item;
typedef struct cegui_string cegui_string;

/* A GUI dimension: a part of the parent's size plus pixels. */
typedef struct cegui_udim {
    float scale;
    float offset;
} cegui_udim;

/* A GUI position or size: horizontal, then vertical. */
typedef struct cegui_uvector2 {
    cegui_udim x;
    cegui_udim y;
} cegui_uvector2;

/* An event callback receives the address of CEGUI's event-argument record, valid only during
 * the call, and returns 1 when it handled the event, 0 when not. */
typedef uint8_t (*cegui_event_callback)(void const* event_args);

/* Called exactly once per subscription, with that subscription's callback, when the library
 * drops the subscription: when the window is really deleted (at the first cegui_render after
 * it was destroyed, or when the system ends), or for system events when the system ends. After
 * it the library never calls that callback again. */
typedef void (*cegui_release_callback)(cegui_event_callback callback);

/* ---- The GUI system ------------------------------------------------------------------- */

/* Starts the GUI system drawn through the current OpenGL context (fixed-function pipeline).
 * The display size is the current viewport, so set the viewport first. Also sets each
 * resource type's default group ("imagesets", "fonts", "schemes", "looknfeel", "layouts").
 * Returns 1 when the system runs (also when it already ran), 0 on failure (see
 * cegui_last_error()). */
CEGUI_C_API int cegui_bootstrap_opengl(void);

/* Ends the system started by cegui_bootstrap_opengl, while the OpenGL context still exists.
 * Every remaining subscription is released. Does nothing when no system runs. */
CEGUI_C_API void cegui_destroy_system_opengl(void);

/* For headless use (tests, tools): starts the GUI system on CEGUI's NullRenderer with a display
 * of the given size in pixels. Everything but drawing works as with OpenGL. Returns 1 or 0 like
 * cegui_bootstrap_opengl. */
CEGUI_C_API int cegui_bootstrap_null(float width, float height);

/* Ends the system started by cegui_bootstrap_null. Does nothing when no system runs. */
CEGUI_C_API void cegui_destroy_system_null(void);

/* Draws the GUI and deletes the windows destroyed since the last call (running their
 * releases). With OpenGL, it unbinds the array and element buffers while CEGUI draws, since a
 * bound buffer makes CEGUI's drawing invisible, and binds them again afterwards. */
CEGUI_C_API void cegui_render(void);

/* Asks for the whole GUI to be drawn anew at the next cegui_render. */
CEGUI_C_API void cegui_signal_redraw(void);

/* 1 when the GUI has changed since cegui_render last drew it (a window shown, moved, hovered or
 * given another text), so that drawing it again could give another picture; 0 when it would
 * give the same one. Every call here that changes a window, a list, the sheet or the default
 * font counts as a change, also where CEGUI itself would not redraw (a window's move). The
 * mouse cursor does not count: cegui_render_mouse_cursor draws it. */
CEGUI_C_API uint8_t cegui_needs_redraw(void);

/* Draws the GUI's mouse cursor alone, as cegui_render draws it over the windows (nothing while
 * it is hidden), and deletes the windows destroyed since the last call as cegui_render does. */
CEGUI_C_API void cegui_render_mouse_cursor(void);

/* Points a resource group at a folder (relative to the working directory or absolute). */
CEGUI_C_API void cegui_set_resource_group_directory(char const* group, char const* directory);

/* Loads a scheme file from the "schemes" group, with its image sets, fonts, looks and
 * widget types. Returns 1, or 0 when it cannot (see cegui_last_error()). */
CEGUI_C_API uint8_t cegui_create_scheme_manager(char const* scheme_file);

/* Makes the named font the default font. A font that is not loaded yet is loaded from the
 * file "<name>.font" of the "fonts" group first. Returns 1, or 0 when it cannot (see
 * cegui_last_error()). */
CEGUI_C_API uint8_t cegui_set_default_font(char const* font_name);

/* Sets the default mouse cursor image: image set name and image name, for example
 * "OgreTrayImages" and "MouseArrow". Returns 1, or 0 when there is no such image (see
 * cegui_last_error()). */
CEGUI_C_API uint8_t cegui_set_default_mouse_cursor(char const* imageset, char const* image);

/* Shows (non-zero) or hides (0) the GUI's own mouse cursor. */
CEGUI_C_API void cegui_mouse_cursor_set_visible(int visible);

/* 1 when the GUI's mouse cursor is shown. */
CEGUI_C_API uint8_t cegui_mouse_cursor_is_visible(void);

/* Last error text: a description of the most recent failure, "" when none happened yet. The
 * text belongs to the library and stays valid until the next call of this interface. */
CEGUI_C_API char const* cegui_last_error(void);

/* ---- Windows -------------------------------------------------------------------------- */

/* Makes the window the GUI sheet (the root of what is shown; null clears it). Returns the
 * previous sheet, or null. When the sheet changes, raises the system event "GUISheetChanged"
 * (see cegui_system_subscribe_event). May run callbacks. */
CEGUI_C_API cegui_window* cegui_set_gui_sheet(cegui_window* window);

/* The current GUI sheet, or null when none is set. */
CEGUI_C_API cegui_window* cegui_get_gui_sheet(void);

/* Loads a layout file and returns its root window (not attached anywhere), or null. The first
 * text is the resource group to read it from; "" means the "layouts" group. */
CEGUI_C_API cegui_window* cegui_load_window_layout(char const* resource_group,
                                                   char const* layout_file);

/* Creates a window of a widget type (for example "OgreTray/Button") with a name. */
CEGUI_C_API cegui_window* cegui_create_window(char const* type, char const* name);

/* Destroys the oldest live window with exactly this name, with all its children. Their
 * deletion (and the release of their subscriptions) waits for the next cegui_render, so a
 * window may destroy itself from inside its own callback. Returns 1 when a window was found. */
CEGUI_C_API uint8_t cegui_destroy_window(char const* name);

/* The oldest live window with exactly this name, or null. */
CEGUI_C_API cegui_window* cegui_get_window(char const* name);

CEGUI_C_API void cegui_add_child_window(cegui_window* parent, cegui_window* child);
CEGUI_C_API void cegui_remove_child_window(cegui_window* parent, cegui_window* child);

/* Sets a property from its text form, for example ("Visible", "false"). */
CEGUI_C_API void cegui_set_property(cegui_window* window, char const* name, char const* value);

/* The text form of a property, or null when the window has no such property. */
CEGUI_C_API cegui_string* cegui_get_property(cegui_window* window, char const* name);

CEGUI_C_API void cegui_window_set_text(cegui_window* window, char const* text);

/* The window's text; a string object holding "" for a null or dead window. */
CEGUI_C_API cegui_string* cegui_window_get_text(cegui_window* window);

CEGUI_C_API void cegui_window_set_font(cegui_window* window, cegui_font* font);

/* Position and size: the address of one cegui_uvector2, read during the call only. */
CEGUI_C_API void cegui_window_set_position(cegui_window* window, cegui_uvector2 const* position);
CEGUI_C_API void cegui_window_set_size(cegui_window* window, cegui_uvector2 const* size);

/* ---- String objects ------------------------------------------------------------------- */

/* A string object holds UTF-8 text and belongs to the library. It stays valid at least until
 * the 16th later call that returns a string object, and until the system ends; a string object
 * that is no longer valid reads as "". */

/* The text's length in bytes, with no terminator. */
CEGUI_C_API int32_t cegui_string_len(cegui_string const* string);

/* Copies min(length, capacity) bytes of the text into the buffer and returns that count. Never
 * writes more than capacity bytes and never writes a terminator; a null buffer or a capacity
 * of 0 or less copies nothing. */
CEGUI_C_API int32_t cegui_string_copy(cegui_string const* string, char* buffer, int32_t capacity);

/* ---- Fonts ---------------------------------------------------------------------------- */

/* Loads a font from a font file; the first text is the resource group ("" means "fonts").
 * Returns the font, or null. */
CEGUI_C_API cegui_font* cegui_font_create(char const* resource_group, char const* font_file);

/* The loaded font of this name, or null. */
CEGUI_C_API cegui_font* cegui_font_get(char const* name);

CEGUI_C_API uint8_t cegui_font_exists(char const* name);

/* ---- Events --------------------------------------------------------------------------- */

/* Subscribes a callback to a named event of a window (for example "Clicked"). Each call is a
 * subscription of its own, even for the same callback. The release is called exactly once for
 * it (see cegui_release_callback); a null release is allowed. When the subscription cannot be
 * made (null or dead window), the release is called at once, before this returns. */
CEGUI_C_API void cegui_window_subscribe_event(cegui_window* window, char const* event_name,
                                              cegui_event_callback callback,
                                              cegui_release_callback release);

/* The same for an event of the GUI system as a whole. */
CEGUI_C_API void cegui_system_subscribe_event(char const* event_name, cegui_event_callback callback,
                                              cegui_release_callback release);

/* ---- Input ---------------------------------------------------------------------------- */
/* Each may run callbacks. Byte results: 1 when the GUI used the input. */

CEGUI_C_API uint8_t cegui_inject_mouse_position(float x, float y);

/* Buttons: 0 left, 1 right, 2 middle, 3 and 4 the extra buttons; other codes are ignored. */
CEGUI_C_API void cegui_inject_mouse_button_down(int32_t button);
CEGUI_C_API void cegui_inject_mouse_button_up(int32_t button);

/* Scan codes are CEGUI's Key::Scan values (the DirectInput numbering). */
CEGUI_C_API uint8_t cegui_inject_key_down(int32_t scan_code);
CEGUI_C_API uint8_t cegui_inject_key_up(int32_t scan_code);

/* A typed character by its Unicode code point. */
CEGUI_C_API void cegui_inject_char(int32_t code_point);

/* Advances the GUI's clock (tooltips, caret blinking, animations). */
CEGUI_C_API uint8_t cegui_inject_time_pulse(float seconds);

/* ---- Lists ---------------------------------------------------------------------------- */

/* Makes a text item for a list. Once placed in a list the list owns it and deletes it when it
 * is reset or destroyed; an item is placed at most once (a second placement does nothing).
 * Items never placed are deleted when the system ends. */
CEGUI_C_API cegui_list_item* cegui_listbox_item_newtext(char const* text);

/* Adds an item to a plain list box. */
CEGUI_C_API void cegui_listbox_add_item(cegui_window* listbox, cegui_list_item* item);

/* Removes every row of a multi-column list (its columns stay). */
CEGUI_C_API void cegui_multilist_reset(cegui_window* list);

/* Adds a column: title, column id, and the address of its width, read during the call only. */
CEGUI_C_API void cegui_multilist_add_column(cegui_window* list, char const* title,
                                            uint32_t column_id, cegui_udim const* width);

/* Adds an empty row with a row id and returns its index (0 when nothing was added). */
CEGUI_C_API uint32_t cegui_multilist_add_row(cegui_window* list, uint32_t row_id);

/* Puts an item into the cell of a column (by column id) and a row (by row index). */
CEGUI_C_API void cegui_multilist_set_item(cegui_window* list, cegui_list_item* item,
                                          uint32_t column_id, uint32_t row_index);

#ifdef __cplusplus
}
#endif

#endif
