#pragma once

#include <string>

// The browser engine's media stack writes a plugin registry and the sound server's client files
// under the user's cache, configuration and runtime folders. The viewer points them at a folder of
// its own instead, private to the user, made at start in the temporary folder and removed with
// its content when the viewer ends; it is the runtime folder too when the session gives none. The
// engine gives its sandbox that folder for the registry, in place of the user's whole cache folder,
// which it gives when no registry is named. A sound server already running is still used.
class MediaPlace {
  public:
    // Sets the environment the engine's processes inherit: call before any thread starts.
    MediaPlace();
    ~MediaPlace();
    MediaPlace(const MediaPlace&) = delete;
    MediaPlace& operator=(const MediaPlace&) = delete;

    // The folder; empty when none could be made (the media stack then writes nothing it is not
    // told to, and plays without a sound server).
    const std::string& Folder() const { return Path; }

  private:
    std::string Path;
    // Whether the folder serves as the runtime folder, which the session gave none.
    bool OwnRuntime = false;
};
