// The run's side of a sealed depot. A program that carries a seal (the RCDATA
// resource SEAL that setupbrand --seal writes) reads only the depot files the
// seal names: each is opened without write or delete sharing, hashed through
// that handle, compared with the seal, and held until the run ends, so the
// bytes read later by path are the bytes hashed. A program without a seal
// runs as it always did.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/SealManifest.h"
#include "win/Handle.h"

class DepotSeal {
public:
    // Reads the program's own seal. False, logged, for a seal that cannot be
    // read or one made for a program of another name.
    bool Load(const std::string& appName);
    bool Sealed() const { return m_sealed; }

    // The depot file at `path` as sealed, then held. True at once when the
    // program is not sealed. False, logged with the file's path, when the seal
    // does not name it, or it is missing, cannot be read, or differs.
    bool Hold(const std::string& depot, const std::string& path);

    // A sealed program's copy of the depot file, made in the held folder
    // under `name` (none may be there) while it is hashed, then held for
    // reading, shared for reading only, and hashed once more through that
    // handle: what a program started from the copy reads is what was sealed.
    // False, logged with the depot file's path, as Hold. Only for a sealed
    // program.
    bool StageCopy(const std::string& depot, const std::string& path, HANDLE folder, const std::string& name,
                   win::Handle& held);

    // The seal, where the program has one; else null.
    const core::SealManifest* Manifest() const { return m_sealed ? &m_manifest : nullptr; }

    // True when the program is not sealed or its seal names the file; else
    // false, logged: "... is not part of the sealed depot".
    bool Covers(const std::string& depot, const std::string& path) const;
    // True when the program is sealed and its seal names the file.
    bool Names(const std::string& depot, const std::string& path) const;

private:
    bool Refuse(const std::string& path, const std::string& why);
    // The seal's entry for the depot file, or null.
    const core::SealedFile* Find(const std::string& depot, const std::string& path) const;

    bool m_sealed = false;
    core::SealManifest m_manifest;
    std::vector<win::Handle> m_held;
};
