/*
 * Stores a manifest's text in a resource tree and finds it again, under the RCDATA type and a text
 * name that both directions take from SealName. SetSealResource parses the text and compares its
 * program name first, so a refusal leaves the tree unchanged.
 */
#include "SealResource.h"

#include <string_view>

#include "core/SealManifest.h"
#include "core/WindowsNames.h"

namespace setupbrand {

namespace {

ResourceName SealName()
{
    ResourceName name;
    name.isNumber = false;
    for (const char* c = core::kSealResourceName; *c != '\0'; ++c)
        name.text += static_cast<char16_t>(*c);
    return name;
}

} // namespace

std::string SetSealResource(ResourceTree& tree, const Bytes& manifestText, const std::string& programName)
{
    const std::string_view text(reinterpret_cast<const char*>(manifestText.data()), manifestText.size());
    core::SealManifest manifest;
    std::string error;
    if (!core::ReadSealManifest(text, manifest, error))
        return "seal: the manifest is not one the program reads: " + error;
    if (core::CompareWindowsNames(manifest.program, programName) != 0)
        return "seal: the manifest was made for " + manifest.program + ", not " + programName +
               " (a program of another name reads another setup data file)";
    ResourceLanguages& languages = tree[ResourceName::Number(kTypeRcData)][SealName()];
    // Other languages go too: SealResourceOf takes the first language it finds, which must be the
    // one written here.
    languages.clear();
    languages[0].data = manifestText;
    return std::string();
}

Bytes SealResourceOf(const ResourceTree& tree)
{
    // Looked up with find, as the tree is const and a missing type or name means no seal.
    const auto type = tree.find(ResourceName::Number(kTypeRcData));
    if (type == tree.end())
        return Bytes();
    const auto name = type->second.find(SealName());
    if (name == type->second.end() || name->second.empty())
        return Bytes();
    return name->second.begin()->second.data;
}

} // namespace setupbrand
