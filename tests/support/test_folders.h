#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A name below the folder, written with '/', joined with the platform's separator.
    std::string File(std::string_view name) const;
    void Write(std::string_view name, std::string_view content) const;
    std::string Read(std::string_view name) const;
    bool Exists(std::string_view name) const;
    // The names in the folder, hidden ones included, sorted.
    std::vector<std::string> Names() const;

    std::string Path;
};

// Sets (or, given nothing, unsets) an environment variable until the end of the scope.
class ScopedVariable {
  public:
    ScopedVariable(std::string name, std::optional<std::string> value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string Name;
    std::optional<std::string> Saved;
};
