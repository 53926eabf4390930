/*
 * Replaces chosen resources of a program held in memory and gives back the changed program. The PE
 * image is parsed, its resource section is read into a tree, each requested step changes that tree
 * in place, and the section is written back once at the end. A step returns an empty string or the
 * reason it failed, and the first reason stops the run. The tree may then be half changed, but it
 * is local and is dropped.
 */
#include "Brand.h"

#include <vector>

#include "PeImage.h"
#include "Pictures.h"
#include "ResourceTree.h"
#include "SealResource.h"
#include "TextResources.h"

namespace setupbrand {

namespace {

// Every language of one resource, or null when the program lacks it.
ResourceLanguages* Find(ResourceTree& tree, std::uint16_t type, std::uint16_t id)
{
    // Looked up with find, since operator[] would add an empty entry to the tree. A resource
    // without languages counts as lacking, so a caller may use begin() on what it gets.
    const auto names = tree.find(ResourceName::Number(type));
    if (names == tree.end())
        return nullptr;
    const auto languages = names->second.find(ResourceName::Number(id));
    if (languages == names->second.end() || languages->second.empty())
        return nullptr;
    return &languages->second;
}

// Hands the size of the first language's picture to ReadBmp with the new file, then gives the same
// data to every language.
std::string Splash(ResourceTree& tree, const Bytes& bmp)
{
    ResourceLanguages* splash = Find(tree, kTypeBitmap, kSplashId);
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (splash == nullptr || !DibSize(splash->begin()->second.data, width, height))
        return "setup.exe: it has no splash picture to replace";
    Dib dib;
    if (std::string problem = ReadBmp(bmp, width, height, dib); !problem.empty())
        return "splash: " + problem;
    for (auto& [language, data] : *splash)
        data.data = dib.data;
    return std::string();
}

std::string Icon(ResourceTree& tree, const Bytes& ico)
{
    std::vector<IconImage> images;
    if (std::string problem = ReadIco(ico, images); !problem.empty())
        return "icon: " + problem;
    ResourceLanguages* group = Find(tree, kTypeGroupIcon, kIconGroupId);
    if (group == nullptr)
        return "setup.exe: it has no icon to replace";
    // The new images are filed under the group's first language only, while each language of the
    // group gets the same group data.
    const std::uint16_t language = group->begin()->first;
    // The old group's images go; the new ones take numbers after any other
    // icon's, so that no other group loses an image.
    ResourceNames& icons = tree[ResourceName::Number(kTypeIcon)];
    for (const auto& [groupLanguage, data] : *group) {
        std::vector<std::uint16_t> ids;
        if (std::string problem = IconGroupMembers(data.data, ids); !problem.empty())
            return "setup.exe: " + problem;
        for (std::uint16_t id : ids)
            icons.erase(ResourceName::Number(id));
    }
    // This needs the tree to sort numbers after names, highest last: if 12 is the highest image
    // number left, the new ones start at 13. With no numbered image left they start at 1.
    std::uint32_t firstId = 1;
    if (!icons.empty() && icons.rbegin()->first.isNumber)
        firstId = icons.rbegin()->first.number + 1u;
    // The sum is one past the last number used, so 65534 is the highest given out and the casts to
    // 16 bits below lose nothing.
    if (firstId + images.size() > 0xFFFF)
        return "setup.exe: no resource numbers are left for the icon's images";
    const Bytes groupData = IconGroup(images, static_cast<std::uint16_t>(firstId));
    for (auto& [groupLanguage, data] : *group)
        data.data = groupData;
    for (std::size_t i = 0; i < images.size(); ++i)
        icons[ResourceName::Number(static_cast<std::uint16_t>(firstId + i))][language].data = images[i].data;
    return std::string();
}

std::string Caption(ResourceTree& tree, const std::u16string& caption)
{
    ResourceLanguages* dialog = Find(tree, kTypeDialog, kDialogId);
    if (dialog == nullptr)
        return "setup.exe: it has no startup dialog";
    for (auto& [language, data] : *dialog)
        if (std::string problem = SetDialogCaption(data.data, caption); !problem.empty())
            return "setup.exe: " + problem;
    return std::string();
}

std::string StringEntry(ResourceTree& tree, unsigned entry, const std::u16string& text)
{
    // String tables come in blocks of 16, numbered from 1: entry 14 is slot 14 of block 1, entry
    // 20 would be slot 4 of block 2.
    const auto block = static_cast<std::uint16_t>(entry / 16 + 1);
    ResourceLanguages* languages = Find(tree, kTypeString, block);
    if (languages == nullptr) {
        // A missing block is added with one language and empty data, so that the loop below has an
        // entry to fill.
        languages = &tree[ResourceName::Number(kTypeString)][ResourceName::Number(block)];
        (*languages)[kLanguageEnglishUs];
    }
    for (auto& [language, data] : *languages)
        if (std::string problem = SetStringTableEntry(data.data, entry % 16, text); !problem.empty())
            return "setup.exe: " + problem;
    return std::string();
}

std::string Version(ResourceTree& tree, const BrandInputs& inputs)
{
    VersionChanges changes;
    if (inputs.company)
        changes.texts[u"CompanyName"] = *inputs.company;
    if (inputs.product)
        changes.texts[u"ProductName"] = *inputs.product;
    if (inputs.description)
        changes.texts[u"FileDescription"] = *inputs.description;
    if (inputs.copyright)
        changes.texts[u"LegalCopyright"] = *inputs.copyright;
    if (inputs.productVersion) {
        changes.setProductVersion = true;
        changes.productVersion = *inputs.productVersion;
        const auto& v = *inputs.productVersion;
        std::string text = std::to_string(v[0]);
        for (unsigned part = 1; part < inputs.productVersionParts && part < v.size(); ++part)
            text += "." + std::to_string(v[part]);
        changes.texts[u"ProductVersion"] = std::u16string(text.begin(), text.end());
    }
    // A product version adds a text too, so no texts means no change. Returning before the lookup
    // lets a program without a version resource pass.
    if (changes.texts.empty())
        return std::string();
    ResourceLanguages* version = Find(tree, kTypeVersion, kVersionId);
    if (version == nullptr)
        return "setup.exe: it has no version resource";
    for (auto& [language, data] : *version)
        if (std::string problem = ChangeVersionResource(data.data, changes); !problem.empty())
            return "setup.exe: " + problem;
    return std::string();
}

} // namespace

std::string BrandProgram(const Bytes& program, const BrandInputs& inputs, Bytes& branded)
{
    PeImage image;
    if (std::string problem = ReadPeImage(program, image); !problem.empty())
        return "setup.exe: " + problem;
    // Resource data entries hold addresses relative to the image, not to the section, so the tree
    // is read and written with the same base.
    const std::uint32_t rva = image.sections[image.resourceSection].virtualAddress;
    ResourceTree tree;
    if (std::string problem = ReadResourceTree(ResourceSectionBytes(image), rva, tree); !problem.empty())
        return "setup.exe: " + problem;

    std::string problem;
    if (problem.empty() && inputs.splashBmp)
        problem = Splash(tree, *inputs.splashBmp);
    if (problem.empty() && inputs.iconIco)
        problem = Icon(tree, *inputs.iconIco);
    if (problem.empty() && inputs.caption)
        problem = Caption(tree, *inputs.caption);
    if (problem.empty() && inputs.boxCaption)
        problem = StringEntry(tree, kBoxCaptionEntry, *inputs.boxCaption);
    if (problem.empty() && inputs.logFolder)
        problem = StringEntry(tree, kLogFolderEntry, *inputs.logFolder);
    if (problem.empty())
        problem = Version(tree, inputs);
    if (problem.empty() && inputs.sealManifest)
        problem = SetSealResource(tree, *inputs.sealManifest, inputs.sealProgram);
    if (!problem.empty())
        return problem;

    // The output is assigned only here, so a failure leaves the caller's bytes as they were.
    branded = ReplaceResourceSection(image, WriteResourceTree(tree, rva));
    return std::string();
}

} // namespace setupbrand
