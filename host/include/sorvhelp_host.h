/*
 * The host side of the SorvHelp viewer as a C interface: a host program shows pages of its manual,
 * closes the viewer, asks whether one runs, and writes the two folders the viewer reads at start.
 * The library is libsorvhelp-host.so.1 (sorvhelp_host.dll on Windows); pkg-config sorvhelp-host,
 * or find_package(SorvHelpHost) for the CMake target SorvHelp::host.
 *
 * C89 and C++ compatible. Strings are UTF-8 and zero-terminated.
 *
 * Threads: each call is independent. No memory is handed over, no thread-local or global state is
 * kept, and calls may be made from several threads (and processes) at once; concurrent commands
 * are taken one after the other, and concurrent starts start one viewer.
 *
 * Results: every call returns one of the SORVHELP_* result codes below, whose numbers never
 * change, and copies a one-line message for a person into message (message_size bytes, its
 * terminating zero included): empty on SORVHELP_OK, cut at a character boundary when it does not
 * fit, and always terminated. message may be NULL when message_size is 0; then nothing is written.
 * A call that fails leaves nothing half written.
 *
 * Blocking: sorvhelp_show_page and sorvhelp_close block the calling thread until the viewer has
 * taken the command or timeout_ms has passed; a timeout of 0 still makes one attempt and returns
 * at once. With no viewer running and none being started they return SORVHELP_NO_VIEWER at once,
 * without waiting and without writing anything. sorvhelp_is_running, sorvhelp_write_settings and
 * the other calls do not wait.
 *
 * A data_dir of NULL means the data folder named by the user's settings, as the viewer reads it:
 * on Linux the file $XDG_CONFIG_HOME/MORVELA/Sorvanta 3.4.conf ($HOME/.config when the variable
 * is unset or empty), on Windows the registry key HKEY_CURRENT_USER\Software\MORVELA\Sorvanta 3.4.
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

/* Result codes; their numbers never change, and new ones are only appended. */
/* Done: the command was taken by a viewer. Taken, not shown: a page the manual lacks is taken
   too, and the viewer then shows its own page saying what could not be shown. */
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
/* No viewer runs on the data folder and none is being started; nothing was sent, at once. For
   sorvhelp_close the state asked for holds; for sorvhelp_show_page, start_viewer starts one. */
#define SORVHELP_NO_VIEWER 14

/* Languages, as the viewer reads them: 1 is French, any other number English. */
#define SORVHELP_LANGUAGE_FRENCH 1
#define SORVHELP_LANGUAGE_ENGLISH 2

/* Pages: a number from 1 to 32767 is that page of the manual (FR015.htm, EN015.htm); these are
   fixed pages. */
#define SORVHELP_PAGE_GLOSSARY 0
#define SORVHELP_PAGE_WEB_HOME (-1)
#define SORVHELP_PAGE_WEB_CUSTOMERS_2 (-2) /* the maker's /clients2.htm */
#define SORVHELP_PAGE_WEB_PURCHASE (-3)
#define SORVHELP_PAGE_WEB_CUSTOMERS_1 (-4) /* the maker's /clients1.htm */
#define SORVHELP_PAGE_WEB_VIDEOS (-5)

/* The anchor of no mark: the page is shown from its top. Anchor N is the mark L00N. */
#define SORVHELP_NO_ANCHOR 0

/* Flag bits: they choose the page the Contents button shows until the next page command. With
   SORVHELP_FLAG_CONTENTS_PAGE_1 it is page 1 (whatever else is set), else with
   SORVHELP_FLAG_CONTENTS_PAGE_2 page 2, else page 3. Other bits are kept and ignored. */
#define SORVHELP_FLAGS_NONE 0
#define SORVHELP_FLAG_CONTENTS_PAGE_1 2
#define SORVHELP_FLAG_CONTENTS_PAGE_2 4

/* The timeout sorvhelpctl and the C++ layer use when none is given. */
#define SORVHELP_DEFAULT_TIMEOUT_MS 5000

/* SORVHELP_ABI_VERSION of the library loaded, which a host compares with the one it was built
   against. */
SORVHELP_HOST_API int sorvhelp_abi_version(void);

/* The library's release, "3.4.0", in static storage. */
SORVHELP_HOST_API const char* sorvhelp_version(void);

/* The code's name, as spelt above ("SORVHELP_OK"), in static storage; NULL for a number that is
   no result code. */
SORVHELP_HOST_API const char* sorvhelp_result_name(int result);

/* Asks the viewer to show a page and waits up to timeout_ms for it to take the command.
   language: SORVHELP_LANGUAGE_*. page: a page of the manual or a SORVHELP_PAGE_* page. anchor:
   SORVHELP_NO_ANCHOR or N for the mark L00N. flags: a 16-bit word (-32768..65535) of
   SORVHELP_FLAG_* bits. language, page and anchor lie in -32768..32767.
   With start_viewer 0 and no viewer running, SORVHELP_NO_VIEWER at once. With start_viewer
   non-zero, a viewer is started first unless one runs (concurrent hosts start one); the deadline
   covers the start as well. The viewer is looked for in this order: the environment variable
   SORVHELP_VIEWER (a path, or a name looked up on PATH), "sorvhelp" ("sorvhelp.exe") beside
   this library (Windows), beside the host's executable, then on PATH. It is started detached:
   without arguments, in a session of its own (Windows: a process of its own without the host's
   console), its standard streams on /dev/null, inheriting no descriptor or handle (on Linux but
   the start lock and the pipe it reports a failed start on), and not a child of the host, so it
   outlives the host and needs no waiting for. A close left by a host that died is withdrawn
   before the start. A data_dir other than the settings' is given to the viewer started, which
   serves it. A viewer that ends before taking the command gives SORVHELP_START_FAILED within a
   second, with its exit status and the line it wrote; a viewer that closes before taking it gives
   SORVHELP_NOT_TAKEN at once, saying so. */
SORVHELP_HOST_API int sorvhelp_show_page(const char* data_dir, int32_t language, int32_t page,
                                         int32_t anchor, int32_t flags, int start_viewer,
                                         int32_t timeout_ms, char* message, size_t message_size);

/* Asks the viewer to close, and waits up to timeout_ms for it to take the command and let go of
   the data folder, so that a viewer started after it is a new one. With no viewer running,
   SORVHELP_NO_VIEWER at once: nothing is written, and no viewer will close later. A viewer that
   is being started is reached. SORVHELP_OK as soon as no viewer runs, whoever closed it. */
SORVHELP_HOST_API int sorvhelp_close(const char* data_dir, int32_t timeout_ms, char* message,
                                     size_t message_size);

/* Sets *running to 1 when a live viewer holds the data folder, else to 0 (also on failure). A
   presence marker left by a viewer that was killed does not count. Does not wait. */
SORVHELP_HOST_API int sorvhelp_is_running(const char* data_dir, int* running, char* message,
                                          size_t message_size);

/* Writes both folders to the user's settings store, where the viewer reads them at its start;
   other settings are kept. Neither may be NULL. They are stored as given: pass absolute folders,
   as the viewer starts in a folder of its own. A viewer that runs reads them at its next start. */
SORVHELP_HOST_API int sorvhelp_write_settings(const char* program_dir, const char* data_dir,
                                              char* message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif
