/*
 * A host program in C that drives the SorvHelp viewer through the host library.
 *
 *   sorvhelp_example show DATA_DIR LANGUAGE PAGE ANCHOR FLAGS TIMEOUT_MS [start]
 *   sorvhelp_example close DATA_DIR TIMEOUT_MS
 *   sorvhelp_example running DATA_DIR
 *   sorvhelp_example setup PROGRAM_DIR DATA_DIR
 *   sorvhelp_example version
 *
 * A DATA_DIR of "-" stands for the data folder the user's settings name. It prints the result's
 * name and message ("SORVHELP_OK", "SORVHELP_NO_VIEWER: no viewer runs ..."), and exits
 * with 0 when the call was done, 1 when it failed, 2 on a usage error.
 */
#include <sorvhelp_host.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

static int usage(void) {
    fputs("usage: sorvhelp_example show DATA_DIR LANGUAGE PAGE ANCHOR FLAGS TIMEOUT_MS [start]\n"
          "       sorvhelp_example close DATA_DIR TIMEOUT_MS\n"
          "       sorvhelp_example running DATA_DIR\n"
          "       sorvhelp_example setup PROGRAM_DIR DATA_DIR\n"
          "       sorvhelp_example version\n",
          stderr);
    return 2;
}

/* A decimal number that fits 32 bits; the library decides whether it fits the viewer's file. */
static int read_number(const char* text, int32_t* number) {
    char* end = NULL;
    long value;
    errno = 0;
    value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < -2147483647L - 1 ||
        value > 2147483647L) {
        fprintf(stderr, "sorvhelp_example: '%s' is not a 32-bit number\n", text);
        return 0;
    }
    *number = (int32_t)value;
    return 1;
}

static const char* folder(const char* argument) {
    return strcmp(argument, "-") == 0 ? NULL : argument;
}

static int report(int result, const char* message) {
    const char* name = sorvhelp_result_name(result);
    if (name == NULL) {
        printf("unknown result %d", result);
    } else {
        fputs(name, stdout);
    }
    if (message[0] != '\0') {
        printf(": %s", message);
    }
    putchar('\n');
    return result == SORVHELP_OK ? 0 : 1;
}

#ifdef _WIN32
/* The library takes UTF-8, while main's arguments are in the system's code page: the arguments
   are read again from the wide command line. */
static char** utf8_arguments(int* argc) {
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), argc);
    char** arguments;
    int i;
    if (wide == NULL) {
        return NULL;
    }
    arguments = (char**)calloc((size_t)*argc + 1, sizeof *arguments);
    for (i = 0; arguments != NULL && i < *argc; ++i) {
        int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
        arguments[i] = (char*)malloc((size_t)size);
        if (arguments[i] == NULL) {
            return NULL;
        }
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arguments[i], size, NULL, NULL);
    }
    LocalFree(wide);
    return arguments;
}
#endif

int main(int argc, char** argv) {
    char message[512];
    int32_t numbers[5];
    int i;
    int result;

#ifdef _WIN32
    argv = utf8_arguments(&argc);
    if (argv == NULL) {
        fputs("sorvhelp_example: cannot read the command line\n", stderr);
        return 2;
    }
#endif

    if (sorvhelp_abi_version() != SORVHELP_ABI_VERSION) {
        fprintf(stderr, "sorvhelp_example: built for interface %d, the library has %d\n",
                SORVHELP_ABI_VERSION, sorvhelp_abi_version());
        return 1;
    }
    if (argc == 2 && strcmp(argv[1], "version") == 0) {
        printf("%s\n", sorvhelp_version());
        return 0;
    }
    if (argc < 3) {
        return usage();
    }
    if (strcmp(argv[1], "show") == 0 &&
        (argc == 8 || (argc == 9 && strcmp(argv[8], "start") == 0))) {
        for (i = 0; i < 5; ++i) {
            if (!read_number(argv[3 + i], &numbers[i])) {
                return 2;
            }
        }
        result = sorvhelp_show_page(folder(argv[2]), numbers[0], numbers[1], numbers[2], numbers[3],
                                    argc == 9, numbers[4], message, sizeof message);
        return report(result, message);
    }
    if (strcmp(argv[1], "close") == 0 && argc == 4) {
        if (!read_number(argv[3], &numbers[0])) {
            return 2;
        }
        return report(sorvhelp_close(folder(argv[2]), numbers[0], message, sizeof message),
                      message);
    }
    if (strcmp(argv[1], "running") == 0 && argc == 3) {
        int running = 0;
        result = sorvhelp_is_running(folder(argv[2]), &running, message, sizeof message);
        if (result == SORVHELP_OK) {
            printf("running: %s\n", running ? "yes" : "no");
        }
        return report(result, message);
    }
    if (strcmp(argv[1], "setup") == 0 && argc == 4) {
        return report(sorvhelp_write_settings(argv[2], argv[3], message, sizeof message), message);
    }
    return usage();
}
