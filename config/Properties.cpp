// The property list of the launch configuration: loading it from the file and
// its master file, the launch-key look-up with its command-line override, and
// placeholder expansion.
#include <new>
#include <vector>

#include "core/Placeholders.h"

#include "config/DataControl.h"
#include "config/IniFile.h"
#include "core/OptionText.h"
#include "log/Logger.h"
#include "core/Utf8.h"
#include "sys/EnvCalls.h"
#include "win/Utf.h"

namespace {

constexpr char kPropertiesSection[] = "properties";
constexpr char kMasterProperty[] = "MASTERPROP";

// The full path of `path`, or empty when it does not fit a path buffer
// (MAX_PATH UTF-16 units with the terminating zero).
std::string FullPath(const std::string& path)
{
    std::string full = win::FullPathName(path);
    if (core::Utf16Length(full) >= MAX_PATH)
        full.clear();
    return full;
}

// The property list as the expansion reads it, in list order (the empty first
// record of an empty list has no name and stands for nothing).
std::vector<core::Property> PropertyList(const PropertyNode& first)
{
    std::vector<core::Property> list;
    for (const PropertyNode* node = &first; node != nullptr; node = node->next)
        if (!node->name.empty())
            list.push_back({node->name, node->value});
    return list;
}

// Whether every property expands within the longest command line; logs the
// first one that does not.
bool ExpansionsFit(const PropertyNode& first)
{
    const core::Placeholders expansion(PropertyList(first));
    for (std::size_t i = 0; i < expansion.Size(); ++i) {
        if (expansion.ValueLength(i) > core::kMaxExpandedLength) {
            Logger::Error("DataControl::GetProperties::property expands beyond 32766 characters", expansion.At(i).name);
            return false;
        }
    }
    return true;
}

} // namespace

bool DataControl::AppendProperty(const std::string& name, const std::string& value)
{
    PropertyNode* tail = &m_properties;
    if (!m_properties.name.empty()) {
        while (tail->next != nullptr)
            tail = tail->next;
        tail->next = new (std::nothrow) PropertyNode;
        if (tail->next == nullptr)
            return false;
        tail = tail->next;
    }
    tail->name = name;
    tail->value = value;
    return true;
}

void DataControl::ClearProperties()
{
    PropertyNode* node = m_properties.next;
    while (node != nullptr) {
        PropertyNode* next = node->next;
        delete node;
        node = next;
    }
    m_properties = PropertyNode{};
}

std::string DataControl::ConfigDir(const std::string& file)
{
    std::string dir = FullPath(file);
    dir.erase(dir.rfind('\\') + 1); // up to and including the last backslash; empty without one
    return dir;
}

std::string DataControl::LocateMaster(const std::string& master, const std::string& configDir)
{
    if (!IniFile::ReadKeyNames(kPropertiesSection, master).empty())
        return master;
    // A relative name the reader did not find: look beside the configuration.
    const std::string beside = configDir + master;
    const std::string full = FullPath(beside);
    return full.empty() ? beside : full;
}

int DataControl::GetProperties(const std::string& file)
{
    return GetProperties(file, EnvCalls::GetModuleDir());
}

int DataControl::GetProperties(const std::string& file, const std::string& launcherDir)
{
    IniFile::CheckEncoding(file);
    const std::string dir = ConfigDir(file);

    std::string master;
    for (const std::string& name : IniFile::ReadKeyNames(kPropertiesSection, file)) {
        if (name == kMasterProperty)
            master = EnvCalls::ToBackslashes(ReadIniValue(kPropertiesSection, kMasterProperty, file));
        else if (!AppendProperty(name, ReadIniValue(kPropertiesSection, name, file)))
            return 0;
    }
    if (master.empty())
        return ExpansionsFit(m_properties) ? 1 : 0;

    Logger::Info("DataControl::GetProperties::masterProperty", master);
    master = LocateMaster(master, dir);
    for (const std::string& name : IniFile::ReadKeyNames(kPropertiesSection, master)) {
        bool present = false;
        for (const PropertyNode* node = &m_properties; node != nullptr && !present; node = node->next)
            present = node->name == name;
        if (!present && !AppendProperty(name, ReadIniValue(kPropertiesSection, name, master)))
            return 0;
    }
    if (!AppendProperty("WORKINGDIR", EnvCalls::GetCurrentDir()) || !AppendProperty("LAUNCHERDIR", launcherDir))
        return 0;
    return ExpansionsFit(m_properties) ? 1 : 0;
}

std::string DataControl::GetProperty(const std::string& section, const std::string& key, const std::string& file)
{
    // A command-line value wins, is used once, and is taken as written. As for
    // every option only the whole name counts: "-jre" is not read out of
    // "-jretarget", nor "-copy1" out of "-copy10".
    std::string value = core::GetOptionValue(m_cmdLine, "-" + key, true);
    if (!value.empty())
        return value;
    if (!ExpandWithinBound(ReadIniValue(section, key, file), value)) {
        Logger::Error("DataControl::GetProperty::expands beyond 32766 characters", key);
        m_keyBeyondBound = key;
    }
    return value;
}

std::string DataControl::GetIndexedProperty(const std::string& section, const std::string& key, int index,
                                            const std::string& file)
{
    // Entries are numbered with at most three digits; beyond that nothing is
    // configured, which ends a caller's numbered list.
    if (index < 0 || index > 999)
        return std::string();
    return GetProperty(section, key + std::to_string(index), file);
}

bool DataControl::ExpandWithinBound(const std::string& text, std::string& expanded) const
{
    // One pass over the text and the values it uses. Every property fits by
    // the check of the load; a text that uses many of them may still not.
    const core::Placeholders expansion(PropertyList(m_properties));
    if (expansion.ExpandedLength(text) > core::kMaxExpandedLength) {
        expanded.clear();
        return false;
    }
    expanded = expansion.Expand(text);
    return true;
}

std::string DataControl::ExpandProperties(const std::string& text) const
{
    std::string expanded;
    if (!ExpandWithinBound(text, expanded))
        Logger::Error("DataControl::ExpandProperties::expands beyond 32766 characters", text);
    return expanded;
}
