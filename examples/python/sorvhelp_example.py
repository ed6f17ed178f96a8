#!/usr/bin/env python3
"""A host program in Python that drives the SorvHelp viewer through the host library (ctypes).

    sorvhelp_example.py show DATA_DIR LANGUAGE PAGE ANCHOR FLAGS TIMEOUT_MS [start]
    sorvhelp_example.py close DATA_DIR TIMEOUT_MS
    sorvhelp_example.py running DATA_DIR
    sorvhelp_example.py setup PROGRAM_DIR DATA_DIR

A DATA_DIR of "-" stands for the data folder the user's settings name. The library is
$SORVHELP_HOST_LIBRARY, else libsorvhelp-host.so.1 as the system finds it. It prints the result's
name and message, and exits with 0 when the call was done, 1 when it failed, 2 on a usage error.
"""
import ctypes
import os
import sys

ABI_VERSION = 1
OK = 0
MESSAGE_SIZE = 512


def load_library():
    library = ctypes.CDLL(os.environ.get("SORVHELP_HOST_LIBRARY") or "libsorvhelp-host.so.1")
    library.sorvhelp_abi_version.restype = ctypes.c_int
    library.sorvhelp_abi_version.argtypes = []
    library.sorvhelp_result_name.restype = ctypes.c_char_p
    library.sorvhelp_result_name.argtypes = [ctypes.c_int]
    text, int32, size = ctypes.c_char_p, ctypes.c_int32, ctypes.c_size_t
    library.sorvhelp_show_page.restype = ctypes.c_int
    library.sorvhelp_show_page.argtypes = [text, int32, int32, int32, int32, ctypes.c_int, int32,
                                           ctypes.c_char_p, size]
    library.sorvhelp_close.restype = ctypes.c_int
    library.sorvhelp_close.argtypes = [text, int32, ctypes.c_char_p, size]
    library.sorvhelp_is_running.restype = ctypes.c_int
    library.sorvhelp_is_running.argtypes = [text, ctypes.POINTER(ctypes.c_int), ctypes.c_char_p,
                                            size]
    library.sorvhelp_write_settings.restype = ctypes.c_int
    library.sorvhelp_write_settings.argtypes = [text, text, ctypes.c_char_p, size]
    return library


def folder(argument):
    """UTF-8 bytes as the library takes them; None for the folder the settings name."""
    return None if argument == "-" else os.fsencode(argument)


def int32(text):
    number = int(text, 10)
    if not -2**31 <= number < 2**31:
        raise ValueError(f"{text} is not a 32-bit number")
    return number


def report(library, result, message):
    name = library.sorvhelp_result_name(result)
    line = name.decode() if name is not None else f"unknown result {result}"
    if message.value:
        line += ": " + message.value.decode("utf-8", "replace")
    print(line)
    return 0 if result == OK else 1


def main(argv):
    library = load_library()
    if library.sorvhelp_abi_version() != ABI_VERSION:
        print(f"sorvhelp_example: the library has interface {library.sorvhelp_abi_version()}, "
              f"not {ABI_VERSION}", file=sys.stderr)
        return 1
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    command, arguments = (argv[0], argv[1:]) if argv else ("", [])
    try:
        if command == "show" and (len(arguments) == 6 or arguments[6:] == ["start"]):
            language, page, anchor, flags, timeout = map(int32, arguments[1:6])
            result = library.sorvhelp_show_page(folder(arguments[0]), language, page, anchor,
                                                flags, len(arguments) == 7, timeout, message,
                                                MESSAGE_SIZE)
            return report(library, result, message)
        if command == "close" and len(arguments) == 2:
            result = library.sorvhelp_close(folder(arguments[0]), int32(arguments[1]), message,
                                            MESSAGE_SIZE)
            return report(library, result, message)
        if command == "running" and len(arguments) == 1:
            running = ctypes.c_int(0)
            result = library.sorvhelp_is_running(folder(arguments[0]), ctypes.byref(running),
                                                 message, MESSAGE_SIZE)
            if result == OK:
                print("running: " + ("yes" if running.value else "no"))
            return report(library, result, message)
        if command == "setup" and len(arguments) == 2:
            result = library.sorvhelp_write_settings(os.fsencode(arguments[0]),
                                                     os.fsencode(arguments[1]), message,
                                                     MESSAGE_SIZE)
            return report(library, result, message)
    except ValueError as error:
        print(f"sorvhelp_example: {error}", file=sys.stderr)
        return 2
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
