/*
 * Gives the program the engine's entry table: from a module opened at run time where
 * SORVHELP_ENGINE_MODULE is defined, otherwise the table linked into the program.
 */
#include "engine/browser_engine.h"

#include <stdexcept>
#include <string>

#ifdef SORVHELP_ENGINE_MODULE
#include <dlfcn.h>

#include <filesystem>

const EngineEntry& LoadEngine() {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    std::string errors;
    for (const std::filesystem::path& module :
         {program.parent_path() / SORVHELP_ENGINE_MODULE,
          program.parent_path() / SORVHELP_ENGINE_MODULE_DIR / SORVHELP_ENGINE_MODULE}) {
        // The library stays open once its entry is found, since the returned reference points into
        // it.
        if (void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void* entry = dlsym(library, "SorvHelpEngine")) {
                return *static_cast<const EngineEntry*>(entry);
            }
        }
        // dlerror tells of either failure, the opening or the symbol's lookup.
        const char* error = dlerror();
        errors += std::string("\n") + (error != nullptr ? error : module.string());
    }
    throw std::runtime_error("The browser engine cannot be loaded:" + errors);
}

#else

const EngineEntry& LoadEngine() {
    return SorvHelpEngine;
}

#endif
