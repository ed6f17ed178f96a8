/*
 * The host side of the SorvHelp viewer as a C interface: a host program shows pages of its manual,
 * closes the viewer, asks whether one runs, and writes the two folders the viewer reads at start.
 *
 * C89 and C++ compatible. Strings are UTF-8 and zero-terminated. Each call is independent: no
 * memory is handed over, no thread-local or global state is kept, and calls may be made from
 * several threads at once. A call that fails leaves nothing half written.
 *
 * Every call returns one of the SORVHELP_* result codes below, whose numbers never change, and
 * copies a one-line message for a person into message (message_size bytes, its terminating zero
 * included): empty on SORVHELP_OK, cut at a character boundary when it does not fit, and always
 * terminated. message may be NULL when message_size is 0; then nothing is written.
 *
 * A data_dir of NULL means the data folder named by the user's settings, as the viewer reads it.
 */
#ifndef SORVHELP_HOST_H
#define SORVHELP_HOST_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(SORVHELP_HOST_BUILDING)
#define SORVHELP_HOST_API __declspec(dllexport)
#else
#define SORVHELP_HOST_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define SORVHELP_HOST_API __attribute__((visibility("default")))
#else
#define SORVHELP_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface; a change that breaks a host built against it raises it. */
#define SORVHELP_ABI_VERSION 1

/* Result codes; their numbers never change. */
/* Done: the command was taken by a viewer. */
#define SORVHELP_OK 0
/* Not taken by the deadline, and withdrawn: it will never be carried out. */
#define SORVHELP_NOT_TAKEN 1
/* A number does not fit the file's 16 bits (flags: -32768..65535); nothing was written. */
#define SORVHELP_OUT_OF_RANGE 2
/* A folder is empty, 500 bytes or longer, or holds CR or LF: the settings could not keep it. */
#define SORVHELP_INVALID_FOLDER 3
/* No settings store for this user (on Linux neither XDG_CONFIG_HOME nor HOME is set). */
#define SORVHELP_NO_CONFIG_FOLDER 4
/* data_dir is empty, or NULL and the settings name no data folder. */
#define SORVHELP_NO_DATA_FOLDER 5
/* The data folder is not an existing folder. */
#define SORVHELP_DATA_FOLDER_MISSING 6
/* A file or folder could not be written. */
#define SORVHELP_WRITE_FAILED 7
/* An earlier command was still waiting at the deadline; this one was not sent. */
#define SORVHELP_EARLIER_COMMAND_PENDING 8
/* The viewer's executable was not found. */
#define SORVHELP_VIEWER_NOT_FOUND 9
/* The viewer could not be started. */
#define SORVHELP_START_FAILED 10
/* A folder the viewer's 8-bit file calls cannot name (on Windows, a character outside the
   system's code page): refused, never altered. */
#define SORVHELP_UNNAMEABLE_FOLDER 11
/* A required pointer is NULL, or timeout_ms is negative; nothing was done. */
#define SORVHELP_INVALID_ARGUMENT 12
/* The library failed (out of memory, say). */
#define SORVHELP_INTERNAL_ERROR 13

/* Languages, as the viewer reads them: 1 is French, any other number English. */
#define SORVHELP_LANGUAGE_FRENCH 1
#define SORVHELP_LANGUAGE_ENGLISH 2

/* SORVHELP_ABI_VERSION of the library loaded, which a host compares with the one it was built
   against. */
SORVHELP_HOST_API int sorvhelp_abi_version(void);

/* The code's name, as spelt above ("SORVHELP_OK"), in static storage; NULL for a number that is
   no result code. */
SORVHELP_HOST_API const char* sorvhelp_result_name(int result);

/* Asks the viewer to show a page and waits up to timeout_ms for it to take the command.
   page: 0 the glossary, -1 the web site's home page, -2 and -4 the customer pages, -3 the
   purchase page, -5 the videos page, N page N of the manual. anchor: 0 none, N the mark L00N.
   flags: a 16-bit word (-32768..65535) choosing what Contents shows. language, page and anchor
   lie in -32768..32767. With start_viewer non-zero, a viewer is started first unless one runs
   (concurrent hosts start one); the deadline covers the start as well. */
SORVHELP_HOST_API int sorvhelp_show_page(const char* data_dir, int32_t language, int32_t page,
                                         int32_t anchor, int32_t flags, int start_viewer,
                                         int32_t timeout_ms, char* message, size_t message_size);

/* Asks the viewer to close, and waits up to timeout_ms for it to take the command. */
SORVHELP_HOST_API int sorvhelp_close(const char* data_dir, int32_t timeout_ms, char* message,
                                     size_t message_size);

/* Sets *running to 1 when a live viewer holds the data folder, else to 0 (also on failure). */
SORVHELP_HOST_API int sorvhelp_is_running(const char* data_dir, int* running, char* message,
                                          size_t message_size);

/* Writes both folders to the user's settings store, where the viewer reads them at its start;
   other settings are kept. Neither may be NULL. */
SORVHELP_HOST_API int sorvhelp_write_settings(const char* program_dir, const char* data_dir,
                                              char* message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif
